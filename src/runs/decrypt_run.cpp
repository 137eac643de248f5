#include "decrypt_run.h"

#include "kinds/file_kind.h"
#include "output_names.h"

#include <QScopeGuard>

namespace zelm::runs {

DecryptRun::DecryptRun(DecryptSettings settings, kinds::OutputWriter* writer)
    : settings_(std::move(settings)), ciphers_(ciphersFor(settings_.key, settings_.threads)),
      writer_(writer ? writer : &ownWriter_)
{}

void DecryptRun::m18d(const FileStep& file, int thread, HandlerCaller& handlers, const std::atomic<bool>& stop,
                      PreparedFile<DecryptReport>& prepared)
{
    DecryptReport& report = prepared.report;
    report = file.report<DecryptReport>();
    const PathParts& parts = file.parts;
    if (const auto inner = innerStem(parts.stem); !inner) {
        report.result = DecryptResult::NameNotRecognised;
    } else if (file.unrepresentable) {
        // Not a read failure: the file itself may be fine, and the run goes on.
        report.result = DecryptResult::Failed;
        report.cause = FailureCause::NameUnreadable;
        report.detail = FileStep::unrepresentableDetail();
    } else if (file.link) {
        report.result = DecryptResult::Failed;
        report.cause = FailureCause::Link;
        report.detail = FileStep::linkDetail();
    } else {
        const auto decrypted =
            handlers.call<kinds::Decrypted>(file, report.detail, report.cause, [&](const kinds::FileKind& handler) {
                kinds::HandlerContext context{ciphers_[static_cast<std::size_t>(thread)],
                                              settings_.lineEnd,
                                              prepared.outputs,
                                              kinds::encodeUnit,
                                              kinds::StopCheck(&stop),
                                              clockOffsets_.value(parts.folder),
                                              runStartedMs_};
                return handler.decrypt(file.path, fuName(parts.folder, *inner, file.stamp, handler.suffix()), context);
            });
        if (!decrypted) {
            report.result = DecryptResult::Failed;
        } else if (decrypted->outcome == kinds::DecryptOutcome::ReadFailure) {
            report.result = DecryptResult::ReadFailure;
            report.detail = decrypted->detail;
        } else if (decrypted->outcome == kinds::DecryptOutcome::NotNow) {
            report.result = DecryptResult::Failed;
            report.detail = decrypted->detail;
            report.cause = causeOf(decrypted->refusal);
        }
    }
}

void DecryptRun::commit(std::vector<PreparedFile<DecryptReport>*>& group)
{
    commitGroup<DecryptReport>(group, *writer_, [](DecryptReport& report, bool outputFailed) {
        if (outputFailed)
            report.result = DecryptResult::Failed;
        report.message = decryptMessage(report.result);
    });
}

DecryptSummary DecryptRun::run(RunObserver& observer, const std::atomic<bool>& stop)
{
    runStartedMs_ = QDateTime::currentMSecsSinceEpoch();
    removeStaleTemporaries(settings_.files);
    clockOffsets_ = clockOffsetsOf(settings_.files, *writer_);
    // Every temporary file is named or gone when the loop ends: so is the run's claim on its folders.
    const auto release = qScopeGuard([this] { writer_->releaseClaims(); });
    HandlerCaller handlers(observer);
    DecryptSummary summary;
    summary.stopped = forEachFile<DecryptReport>(
        settings_.files, settings_.clock, stop, observer, summary.files, settings_.threads,
        [&](const FileStep& file, int thread, PreparedFile<DecryptReport>& prepared) {
            m18d(file, thread, handlers, stop, prepared);
        },
        [&](std::vector<PreparedFile<DecryptReport>*>& group) { commit(group); },
        [](const DecryptReport& report) { return report.result == DecryptResult::ReadFailure; });
    for (const DecryptReport& report : summary.files) {
        // The flag keeps the reason of the most recent failure.
        if (report.result == DecryptResult::NameNotRecognised)
            summary.flag = DecryptFlag::NameNotRecognised;
        else if (report.result == DecryptResult::Failed)
            summary.flag = DecryptFlag::OtherFailure;
        else if (report.result == DecryptResult::ReadFailure)
            summary.endedByReadFailure = true;
    }
    return summary;
}

}  // namespace zelm::runs
