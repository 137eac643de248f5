#include "encrypt_run.h"

#include "cipher/unit_codec.h"
#include "kinds/file_kind.h"
#include "file_step.h"
#include "output_names.h"

namespace zelm::runs {

QDateTime localNow()
{
    return QDateTime::currentDateTime();
}

EncryptRun::EncryptRun(EncryptSettings settings, kinds::OutputWriter* writer)
    : settings_(std::move(settings)), cipher_(settings_.key), writer_(writer ? writer : &ownWriter_)
{
}

FileReport EncryptRun::encryptOne(const QString& path, RunObserver& observer, bool& handedOver)
{
    FileStep step(path, settings_.clock());
    const PathParts& parts = step.parts;
    ResultKind kind = ResultKind::Ok;
    if (isEncryptedStem(parts.stem)) {
        kind = ResultKind::AlreadyEncrypted;
    } else {
        const auto ending = step.callHandler(observer, handedOver, [&](const kinds::FileKind& handler) {
            kinds::HandlerContext context{cipher_, settings_.lineEnd, *writer_};
            const auto encrypted = handler.encrypt(path, anName(parts.folder, parts.stem, step.stamp, handler.suffix()), context);
            switch (encrypted.outcome) {
            case kinds::EncryptOutcome::Written:
                // The copy is of the bytes that were encrypted, not a second
                // reading of a source that may have changed since.
                if (settings_.makeGeCopies)
                    writer_->writeNew(geName(parts.folder, parts.stem, step.stamp, parts.suffix), encrypted.source);
                break;
            case kinds::EncryptOutcome::TooManyCharacters:
                kind = ResultKind::TooManyCharacters;
                break;
            case kinds::EncryptOutcome::Unreadable:
                kind = ResultKind::Unreadable;
                break;
            }
        });
        if (ending != FileStep::Ending::Returned)
            kind = ResultKind::Unexpected;
    }
    step.report.resultCode = static_cast<int>(kind);
    step.report.message = resultMessage(kind);
    return step.report;
}

EncryptSummary EncryptRun::run(RunObserver& observer, const std::atomic<bool>& stop)
{
    EncryptSummary summary;
    bool handedOver = false;
    removeStaleTemporaries(settings_.files);
    for (const QString& path : settings_.files) {
        if (stop.load()) {
            summary.stopped = true;
            break;
        }
        FileReport report = encryptOne(path, observer, handedOver);
        if (report.resultCode == static_cast<int>(ResultKind::Ok))
            ++summary.succeeded;
        else
            summary.anyFailed = true;
        observer.fileEnded(report);
        summary.files.append(std::move(report));
    }
    QList<config::ResultLogEntry> log;
    for (const FileReport& report : summary.files)
        log.append({report.fileName, report.message});
    try {
        settings_.conf.writeResultLog(log);
        summary.logWritten = true;
    } catch (const std::exception& error) {
        summary.logWritten = false;
        summary.logError = QString::fromStdString(error.what());
    }
    return summary;
}

}  // namespace zelm::runs
