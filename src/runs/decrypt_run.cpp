#include "decrypt_run.h"

#include "handler_access.h"
#include "output_names.h"

#include <vector>

namespace zelm::runs {
namespace {

// How one an file is decrypted (`m18d`).
class DecryptJob final : public FileJob {
public:
    explicit DecryptJob(const DecryptSettings& settings)
        : earlierKey_(settings.earlierKey), reports_(static_cast<std::size_t>(settings.files.size()))
    {}

    void convert(const FileStep& file, std::size_t index, FileConversion& conversion) override
    {
        DecryptReport& report = reports_[index];
        report = file.report<DecryptReport>();
        const PathParts& parts = file.parts;
        const auto inner = innerStem(parts.stem);
        if (!inner) {
            report.result = DecryptResult::NameNotRecognised;
            return;
        }
        // Not a read failure: the file itself may be fine, and the run goes on.
        if (file.unrepresentable)
            return fail(report, {FailureCause::NameUnreadable, FileStep::unrepresentableDetail()});
        if (file.link)
            return fail(report, {FailureCause::Link, FileStep::linkDetail()});
        const kinds::FileKind* handler = conversion.handlerFor(file);
        if (!handler)
            return fail(report, HandlerAccess::noHandler());
        kinds::HandlerContext context = conversion.contextFor(file);
        const QString fu = fuName(parts.folder, *inner, file.stamp, handler->suffix());
        kinds::Decrypted decrypted = handler->decrypt(file.path, fu, context);
        if (decrypted.outcome == kinds::DecryptOutcome::Failed && earlierKey_) {
            // Refused under the key's digits: perhaps encrypted under the key
            // as an earlier version read the key file (nothing was written).
            cipher::Cipher earlier(*earlierKey_);
            kinds::HandlerContext underEarlier{
                earlier,      context.lineEnd,       context.outputs,     context.encoder,
                context.stop, context.clockOffsetMs, context.runStartedMs};
            if (kinds::Decrypted retried = handler->decrypt(file.path, fu, underEarlier);
                retried.outcome == kinds::DecryptOutcome::Written) {
                decrypted = retried;
                report.underEarlierKey = true;
            }
        }
        switch (decrypted.outcome) {
        case kinds::DecryptOutcome::Written: break;
        case kinds::DecryptOutcome::ReadFailure:
            report.result = DecryptResult::ReadFailure;
            report.detail = decrypted.failure.detail;
            break;
        case kinds::DecryptOutcome::NotNow:
        case kinds::DecryptOutcome::Failed: fail(report, decrypted.failure); break;
        }
    }

    bool endsRun(std::size_t index) const override { return reports_[index].result == DecryptResult::ReadFailure; }

    const FileReport& conclude(std::size_t index, const std::optional<files::Failure>& outputFailure) override
    {
        DecryptReport& report = reports_[index];
        if (outputFailure)
            fail(report, *outputFailure);
        report.message = decryptMessage(report.result);
        if (report.underEarlierKey && report.result == DecryptResult::Ok)
            report.message += QStringLiteral("(鍵ファイルの以前の読み方の鍵で復号化しました)");
        return report;
    }

    // The reports of the first `count` files, in the listing's order.
    QList<DecryptReport> reports(std::size_t count) const
    {
        return QList<DecryptReport>(reports_.begin(), reports_.begin() + static_cast<std::ptrdiff_t>(count));
    }

private:
    static void fail(DecryptReport& report, const files::Failure& failure)
    {
        report.result = DecryptResult::Failed;
        report.cause = failure.cause;
        report.detail = failure.detail;
    }

    std::optional<cipher::KeyParams> earlierKey_;
    std::vector<DecryptReport> reports_;  // by place in the listing; each written by one thread
};

}  // namespace

DecryptSummary DecryptRun::run(RunObserver& observer, const std::atomic<bool>& stop) const
{
    DecryptJob job(settings_);
    const RunLoop::Ended ended = RunLoop({.files = settings_.files,
                                          .clock = settings_.clock,
                                          .threads = settings_.threads,
                                          .key = settings_.key,
                                          .lineEnd = settings_.lineEnd,
                                          .writer = settings_.writer})
                                     .run(job, observer, stop);

    DecryptSummary summary;
    summary.stopped = ended.stopped;
    summary.files = job.reports(ended.concluded);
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
