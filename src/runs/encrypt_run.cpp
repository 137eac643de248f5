#include "encrypt_run.h"

#include "kinds/file_kind.h"
#include "output_names.h"

#include <QScopeGuard>

namespace zelm::runs {

QList<config::ResultLogEntry> resultLog(const EncryptSummary& summary)
{
    QList<config::ResultLogEntry> log;
    for (const EncryptReport& report : summary.files)
        log.append({report.fileName, report.message});
    return log;
}

EncryptRun::EncryptRun(EncryptSettings settings, kinds::OutputWriter* writer)
    : settings_(std::move(settings)), ciphers_(ciphersFor(settings_.key, settings_.threads)),
      writer_(writer ? writer : &ownWriter_)
{}

void EncryptRun::m18e(const FileStep& file, int thread, HandlerCaller& handlers, const std::atomic<bool>& stop,
                      PreparedFile<EncryptReport>& prepared)
{
    EncryptReport& report = prepared.report;
    report = file.report<EncryptReport>();
    const PathParts& parts = file.parts;
    if (isEncryptedStem(parts.stem)) {
        report.kind = ResultKind::AlreadyEncrypted;
    } else if (file.unrepresentable) {
        report.kind = ResultKind::Unreadable;
        report.cause = FailureCause::NameUnreadable;
        report.detail = FileStep::unrepresentableDetail();
    } else if (file.link) {
        report.kind = ResultKind::Unreadable;
        report.cause = FailureCause::Link;
        report.detail = FileStep::linkDetail();
    } else {
        const auto outcome =
            handlers.call<kinds::Encrypted>(file, report.detail, report.cause, [&](const kinds::FileKind& handler) {
                kinds::HandlerContext context{ciphers_[static_cast<std::size_t>(thread)],
                                              settings_.lineEnd,
                                              prepared.outputs,
                                              settings_.encoder,
                                              kinds::StopCheck(&stop),
                                              clockOffsets_.value(parts.folder),
                                              runStartedMs_};
                auto encrypted =
                    handler.encrypt(file.path, anName(parts.folder, parts.stem, file.stamp, handler.suffix()), context);
                // The copy is of the bytes that were encrypted, not a second
                // reading of a source that may have changed since.
                if (encrypted.outcome == kinds::EncryptOutcome::Written && settings_.makeGeCopies)
                    prepared.outputs.writeNew(geName(parts.folder, parts.stem, file.stamp, parts.suffix),
                                              encrypted.source);
                return encrypted;
            });
        if (!outcome) {
            report.kind = ResultKind::Unexpected;
        } else if (outcome->outcome == kinds::EncryptOutcome::TooManyCharacters) {
            report.kind = ResultKind::TooManyCharacters;
        } else if (outcome->outcome == kinds::EncryptOutcome::Unreadable) {
            report.kind = ResultKind::Unreadable;
            report.detail = outcome->detail;
            report.cause = causeOf(outcome->refusal);
        }
    }
}

void EncryptRun::commit(std::vector<PreparedFile<EncryptReport>*>& group)
{
    commitGroup<EncryptReport>(group, *writer_, [](EncryptReport& report, bool outputFailed) {
        if (outputFailed)
            report.kind = ResultKind::Unexpected;
        report.message = resultMessage(report.kind, report.cause);
    });
}

EncryptSummary EncryptRun::run(RunObserver& observer, const std::atomic<bool>& stop)
{
    runStartedMs_ = QDateTime::currentMSecsSinceEpoch();
    removeStaleTemporaries(settings_.files);
    clockOffsets_ = clockOffsetsOf(settings_.files, *writer_);
    // Every temporary file is named or gone when the loop ends: so is the run's claim on its folders.
    const auto release = qScopeGuard([this] { writer_->releaseClaims(); });
    HandlerCaller handlers(observer);
    EncryptSummary summary;
    summary.stopped = forEachFile<EncryptReport>(
        settings_.files, settings_.clock, stop, observer, summary.files, settings_.threads,
        [&](const FileStep& file, int thread, PreparedFile<EncryptReport>& prepared) {
            m18e(file, thread, handlers, stop, prepared);
        },
        [&](std::vector<PreparedFile<EncryptReport>*>& group) { commit(group); },
        [](const EncryptReport&) { return false; });
    for (const EncryptReport& report : summary.files) {
        if (report.kind == ResultKind::Ok)
            ++summary.succeeded;
        else
            summary.anyFailed = true;
    }
    try {
        settings_.conf.writeResultLog(resultLog(summary));
        summary.logWritten = true;
    } catch (const std::exception& error) {
        summary.logError = QString::fromStdString(error.what());
    }
    return summary;
}

}  // namespace zelm::runs
