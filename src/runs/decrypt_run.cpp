#include "decrypt_run.h"

#include "kinds/file_kind.h"
#include "output_names.h"

namespace zelm::runs {

DecryptRun::DecryptRun(DecryptSettings settings, kinds::OutputWriter* writer)
    : settings_(std::move(settings)), cipher_(settings_.key), writer_(writer ? writer : &ownWriter_)
{}

DecryptReport DecryptRun::m18d(const FileStep& file, HandlerCaller& handlers, const std::atomic<bool>& stop)
{
    DecryptReport report = file.report<DecryptReport>();
    const PathParts& parts = file.parts;
    if (const auto inner = innerStem(parts.stem); !inner) {
        report.result = DecryptResult::NameNotRecognised;
    } else if (file.unrepresentable) {
        // Not a read failure: the file itself may be fine, and the run goes on.
        report.result = DecryptResult::Failed;
        report.cause = FailureCause::NameUnreadable;
        report.detail = FileStep::unrepresentableDetail();
    } else {
        const auto decrypted =
            handlers.call<kinds::Decrypted>(file, report.detail, report.cause, [&](const kinds::FileKind& handler) {
                kinds::HandlerContext context{cipher_, settings_.lineEnd, *writer_, kinds::encodeUnit,
                                              kinds::StopCheck(&stop)};
                return handler.decrypt(file.path, fuName(parts.folder, *inner, file.stamp, handler.suffix()), context);
            });
        if (!decrypted) {
            report.result = DecryptResult::Failed;
        } else if (decrypted->outcome == kinds::DecryptOutcome::ReadFailure) {
            report.result = DecryptResult::ReadFailure;
            report.detail = decrypted->detail;
        }
    }
    report.message = decryptMessage(report.result);
    return report;
}

DecryptSummary DecryptRun::run(RunObserver& observer, const std::atomic<bool>& stop)
{
    removeStaleTemporaries(settings_.files);
    HandlerCaller handlers(observer);
    DecryptSummary summary;
    summary.stopped = forEachFile<DecryptReport>(
        settings_.files, settings_.clock, stop, observer, summary.files,
        [&](const FileStep& file) { return m18d(file, handlers, stop); },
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
