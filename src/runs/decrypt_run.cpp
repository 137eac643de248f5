#include "decrypt_run.h"

#include "output_names.h"
#include "run_loop.h"

#include <vector>

namespace zelm::runs {
namespace {

// How one an file is decrypted (`m18d`).
class DecryptJob final : public FileJob {
public:
    explicit DecryptJob(const DecryptSettings& settings)
        : earlierKey_(settings.earlierKey), reports_(static_cast<std::size_t>(settings.run.files.size()))
    {}

    bool takes(const RunFile& file) override
    {
        DecryptReport& report = reports_[file.index];
        report = file.report<DecryptReport>();
        if (file.innerStem)
            return true;
        report.result = DecryptResult::NameNotRecognised;
        return false;
    }

    // Not a read failure: the file itself may be fine, and the run goes on.
    void refuse(const RunFile& file, const files::Failure& failure) override { fail(reports_[file.index], failure); }

    kinds::ReadLimits readLimits(const kinds::FileKind& kind) const override { return kind.anLimits(); }

    bool convert(RunFile& file, files::SourceBytes an, kinds::Conversion& conversion) override
    {
        DecryptReport& report = reports_[file.index];
        const kinds::FileKind& kind = *file.kind;
        // With an earlier key to try, the bytes are kept for it: the file
        // is read once either way.
        std::optional<files::SourceBytes> kept;
        if (earlierKey_)
            kept = an;
        kinds::Decrypted decrypted = kind.decrypt(std::move(an), conversion);
        if (decrypted.outcome == kinds::DecryptOutcome::Failed &&
            decrypted.failure.cause == files::FailureCause::NotThisKey && kept) {
            // Refused under the key's digits: perhaps encrypted under the key
            // as an earlier version read the key file (nothing was written).
            // A damaged file is damaged under any key.
            cipher::Cipher earlier(*earlierKey_);
            kinds::Conversion underEarlier = conversion.withCipher(earlier);
            if (kinds::Decrypted retried = kind.decrypt(std::move(*kept), underEarlier);
                retried.outcome == kinds::DecryptOutcome::Written) {
                decrypted = std::move(retried);
                report.underEarlierKey = true;
            } else if (retried.outcome == kinds::DecryptOutcome::Stopped) {
                return false;
            }
        }
        switch (decrypted.outcome) {
        case kinds::DecryptOutcome::Written:
            file.outputs.emplace_back(fuName(file.parts, *file.innerStem, file.stamp, kind.suffix()),
                                      std::move(decrypted.output));
            break;
        case kinds::DecryptOutcome::Stopped: return false;
        case kinds::DecryptOutcome::ReadFailure:
            report.result = DecryptResult::ReadFailure;
            report.cause = decrypted.failure.cause;
            report.detail = decrypted.failure.detail;
            break;
        case kinds::DecryptOutcome::NotNow:
        case kinds::DecryptOutcome::Failed: fail(report, decrypted.failure); break;
        }
        return true;
    }

    bool endsRun(std::size_t index) const override { return reports_[index].result == DecryptResult::ReadFailure; }

    const FileReport& conclude(std::size_t index, const std::optional<files::Failure>& outputFailure) override
    {
        DecryptReport& report = reports_[index];
        if (outputFailure)
            fail(report, *outputFailure);
        report.message = decryptMessage(report);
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
    const RunLoop::Ended ended = RunLoop(settings_.run).run(job, observer, stop);

    DecryptSummary summary;
    summary.stopped = ended.stopped;
    summary.files = job.reports(ended.concluded);
    // A stopped run says in its report which files it left as they were.
    const files::ListedFiles& files = settings_.run.files;
    for (qsizetype i = static_cast<qsizetype>(ended.concluded); summary.stopped && i < files.size(); ++i)
        summary.notReached.append(files[i].fileName());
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
