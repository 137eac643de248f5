#include "encrypt_run.h"

#include "kinds/file_kind.h"
#include "output_names.h"

namespace zelm::runs {

EncryptRun::EncryptRun(EncryptSettings settings, kinds::OutputWriter* writer)
    : settings_(std::move(settings)), cipher_(settings_.key), writer_(writer ? writer : &ownWriter_)
{
}

EncryptReport EncryptRun::m18e(const FileStep& file, HandlerCaller& handlers)
{
    EncryptReport report = file.report<EncryptReport>();
    const PathParts& parts = file.parts;
    if (isEncryptedStem(parts.stem)) {
        report.kind = ResultKind::AlreadyEncrypted;
    } else {
        const auto outcome = handlers.call<kinds::EncryptOutcome>(file, report.detail, [&](const kinds::FileKind& handler) {
            kinds::HandlerContext context{cipher_, settings_.lineEnd, *writer_, settings_.encoder};
            const auto encrypted = handler.encrypt(file.path, anName(parts.folder, parts.stem, file.stamp, handler.suffix()), context);
            // The copy is of the bytes that were encrypted, not a second
            // reading of a source that may have changed since.
            if (encrypted.outcome == kinds::EncryptOutcome::Written && settings_.makeGeCopies)
                writer_->writeNew(geName(parts.folder, parts.stem, file.stamp, parts.suffix), encrypted.source);
            return encrypted.outcome;
        });
        if (!outcome)
            report.kind = ResultKind::Unexpected;
        else if (*outcome == kinds::EncryptOutcome::TooManyCharacters)
            report.kind = ResultKind::TooManyCharacters;
        else if (*outcome == kinds::EncryptOutcome::Unreadable)
            report.kind = ResultKind::Unreadable;
    }
    report.message = resultMessage(report.kind);
    return report;
}

EncryptSummary EncryptRun::run(RunObserver& observer, const std::atomic<bool>& stop)
{
    removeStaleTemporaries(settings_.files);
    HandlerCaller handlers(observer);
    EncryptSummary summary;
    summary.stopped = forEachFile<EncryptReport>(
        settings_.files, settings_.clock, stop, observer, summary.files,
        [&](const FileStep& file) { return m18e(file, handlers); }, [](const EncryptReport&) { return false; });
    for (const EncryptReport& report : summary.files) {
        if (report.kind == ResultKind::Ok)
            ++summary.succeeded;
        else
            summary.anyFailed = true;
    }
    QList<config::ResultLogEntry> log;
    for (const EncryptReport& report : summary.files)
        log.append({report.fileName, report.message});
    try {
        settings_.conf.writeResultLog(log);
        summary.logWritten = true;
    } catch (const std::exception& error) {
        summary.logError = QString::fromStdString(error.what());
    }
    return summary;
}

}  // namespace zelm::runs
