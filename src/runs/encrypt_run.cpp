#include "encrypt_run.h"

#include "cipher/unit_codec.h"
#include "kinds/file_kind.h"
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
    const QString stamp = timeStamp(settings_.clock());
    const PathParts parts = PathParts::of(path);
    FileReport report;
    report.path = path;
    report.fileName = parts.fileName();
    ResultKind kind = ResultKind::Ok;
    if (isEncryptedStem(parts.stem)) {
        kind = ResultKind::AlreadyEncrypted;
    } else {
        if (!handedOver) {
            handedOver = true;
            observer.handingToHandler();
        }
        try {
            const kinds::FileKind* handler = kinds::kindForSuffix(parts.suffix);
            if (!handler)
                throw std::runtime_error("no handler for this kind of file");
            kinds::HandlerContext context{cipher_, settings_.lineEnd, *writer_};
            const QString anPath = anName(parts.folder, parts.stem, stamp, handler->suffix());
            switch (handler->encrypt(path, anPath, context)) {
            case kinds::EncryptOutcome::Written:
                if (settings_.makeGeCopies)
                    writer_->copyNew(path, geName(parts.folder, parts.stem, stamp, parts.suffix));
                break;
            case kinds::EncryptOutcome::TooManyCharacters:
                kind = ResultKind::TooManyCharacters;
                break;
            case kinds::EncryptOutcome::Unreadable:
                kind = ResultKind::Unreadable;
                break;
            }
        } catch (const std::exception& error) {
            kind = ResultKind::Unexpected;
            report.error = QString::fromStdString(error.what());
        } catch (...) {
            kind = ResultKind::Unexpected;
            report.error = QStringLiteral("unknown failure");
        }
    }
    report.resultCode = static_cast<int>(kind);
    report.message = resultMessage(kind);
    return report;
}

EncryptSummary EncryptRun::run(RunObserver& observer, const std::atomic<bool>& stop)
{
    EncryptSummary summary;
    bool handedOver = false;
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
    } catch (const std::exception&) {
        summary.logWritten = false;
    }
    return summary;
}

}  // namespace zelm::runs
