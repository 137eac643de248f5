#include "encrypt_run.h"

#include "output_names.h"
#include "run_loop.h"

#include <vector>

namespace zelm::runs {

namespace {

// How one file is encrypted (`m18e`), with its ge copy when asked.
class EncryptJob final : public FileJob {
public:
    explicit EncryptJob(const EncryptSettings& settings)
        : settings_(settings), reports_(static_cast<std::size_t>(settings.run.files.size()))
    {}

    bool takes(const RunFile& file) override
    {
        EncryptReport& report = reports_[file.index];
        report = file.report<EncryptReport>();
        if (!isEncryptedStem(file.parts.stem, file.innerStem))
            return true;
        report.kind = ResultKind::AlreadyEncrypted;
        return false;
    }

    void refuse(const RunFile& file, const files::Failure& failure) override
    {
        // A file that cannot be read as it is named is unreadable; a kind
        // missing for a listed suffix is nothing the user could have known.
        const bool unreadable = failure.cause == FailureCause::NameUnreadable || failure.cause == FailureCause::Link;
        fail(reports_[file.index], unreadable ? ResultKind::Unreadable : ResultKind::Unexpected, failure);
    }

    kinds::ReadLimits readLimits(const kinds::FileKind& kind) const override { return kind.sourceLimits(); }

    bool convert(RunFile& file, files::SourceBytes source, kinds::Conversion& conversion) override
    {
        EncryptReport& report = reports_[file.index];
        const kinds::FileKind& kind = *file.kind;
        const PathParts& parts = file.parts;
        kinds::Encrypted encrypted = kind.encrypt(std::move(source), conversion);
        switch (encrypted.outcome) {
        case kinds::EncryptOutcome::Written:
            report.textLeftOut = encrypted.textLeftOut;
            file.outputs.emplace_back(anName(parts, file.stamp, kind.suffix()), std::move(encrypted.output));
            // The copy is of the bytes that were encrypted, not a second
            // reading of a source that may have changed since.
            if (settings_.makeGeCopies)
                file.outputs.emplace_back(geName(parts, file.stamp), std::move(encrypted.source));
            break;
        case kinds::EncryptOutcome::TooManyCharacters:
            fail(report, ResultKind::TooManyCharacters, encrypted.failure);
            break;
        case kinds::EncryptOutcome::Unreadable: fail(report, ResultKind::Unreadable, encrypted.failure); break;
        case kinds::EncryptOutcome::Failed: fail(report, ResultKind::Unexpected, encrypted.failure); break;
        case kinds::EncryptOutcome::Stopped: return false;
        }
        return true;
    }

    bool endsRun(std::size_t) const override { return false; }  // no file's failure stops the run

    const FileReport& conclude(std::size_t index, const std::optional<files::Failure>& outputFailure) override
    {
        EncryptReport& report = reports_[index];
        if (outputFailure)
            fail(report, ResultKind::Unexpected, *outputFailure);
        report.message = resultMessage(report);
        if (report.kind == ResultKind::Ok && report.textLeftOut)
            report.message += textLeftOutNote();
        return report;
    }

    // The reports of the first `count` files, in the listing's order.
    QList<EncryptReport> reports(std::size_t count) const
    {
        return QList<EncryptReport>(reports_.begin(), reports_.begin() + static_cast<std::ptrdiff_t>(count));
    }

private:
    static void fail(EncryptReport& report, ResultKind kind, const files::Failure& failure)
    {
        report.kind = kind;
        report.cause = failure.cause;
        report.detail = failure.detail;
        report.written = failure.written;
    }

    const EncryptSettings& settings_;
    std::vector<EncryptReport> reports_;  // by place in the listing; each written by one thread
};

}  // namespace

EncryptSummary EncryptRun::run(RunObserver& observer, const std::atomic<bool>& stop) const
{
    EncryptJob job(settings_);
    const RunLoop::Ended ended = RunLoop(settings_.run).run(job, observer, stop);

    EncryptSummary summary;
    summary.stopped = ended.stopped;
    summary.files = job.reports(ended.concluded);
    // A stopped run says in its log which files it left as they were.
    const files::ListedFiles& files = settings_.run.files;
    for (qsizetype i = static_cast<qsizetype>(ended.concluded); summary.stopped && i < files.size(); ++i)
        summary.notReached.append(files[i].fileName());
    for (const EncryptReport& report : summary.files) {
        if (report.kind == ResultKind::Ok)
            ++summary.succeeded;
        else
            summary.anyFailed = true;
        summary.textLeftOut += report.kind == ResultKind::Ok && report.textLeftOut ? 1 : 0;
    }
    try {
        settings_.conf.writeResultLog(resultLog(summary));
        summary.logWritten = true;
    } catch (const config::ConfigError& error) {
        summary.logError = QString::fromStdString(error.what());
    }
    return summary;
}

}  // namespace zelm::runs
