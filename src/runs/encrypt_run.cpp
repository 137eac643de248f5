#include "encrypt_run.h"

#include "file_listing.h"
#include "handler_access.h"
#include "output_names.h"

#include <vector>

namespace zelm::runs {

QList<config::ResultLogEntry> resultLog(const EncryptSummary& summary)
{
    QList<config::ResultLogEntry> log;
    for (const EncryptReport& report : summary.files)
        log.append({report.fileName, report.message});
    for (const QString& name : summary.notReached)
        log.append({name, notReachedMessage()});
    return log;
}

namespace {

// How one file is encrypted (`m18e`), with its ge copy when asked.
class EncryptJob final : public FileJob {
public:
    explicit EncryptJob(const EncryptSettings& settings)
        : settings_(settings), reports_(static_cast<std::size_t>(settings.files.size()))
    {}

    void convert(const FileStep& file, std::size_t index, FileConversion& conversion) override
    {
        EncryptReport& report = reports_[index];
        report = file.report<EncryptReport>();
        const PathParts& parts = file.parts;
        if (isEncryptedStem(parts.stem)) {
            report.kind = ResultKind::AlreadyEncrypted;
            return;
        }
        if (file.unrepresentable)
            return fail(report, ResultKind::Unreadable,
                        {FailureCause::NameUnreadable, FileStep::unrepresentableDetail()});
        if (file.link)
            return fail(report, ResultKind::Unreadable, {FailureCause::Link, FileStep::linkDetail()});
        const kinds::FileKind* handler = conversion.handlerFor(file);
        if (!handler)
            return fail(report, ResultKind::Unexpected, HandlerAccess::noHandler());
        kinds::HandlerContext context = conversion.contextFor(file);
        const kinds::Encrypted encrypted =
            handler->encrypt(file.path, anName(parts.folder, parts.stem, file.stamp, handler->suffix()), context);
        switch (encrypted.outcome) {
        case kinds::EncryptOutcome::Written:
            // The copy is of the bytes that were encrypted, not a second
            // reading of a source that may have changed since.
            if (settings_.makeGeCopies)
                conversion.outputs().writeNew(geName(parts.folder, parts.stem, file.stamp, parts.suffix),
                                              encrypted.source);
            break;
        case kinds::EncryptOutcome::TooManyCharacters:
            fail(report, ResultKind::TooManyCharacters, encrypted.failure);
            break;
        case kinds::EncryptOutcome::Unreadable: fail(report, ResultKind::Unreadable, encrypted.failure); break;
        case kinds::EncryptOutcome::Failed: fail(report, ResultKind::Unexpected, encrypted.failure); break;
        }
    }

    bool endsRun(std::size_t) const override { return false; }  // no file's failure stops the run

    const FileReport& conclude(std::size_t index, const std::optional<files::Failure>& outputFailure) override
    {
        EncryptReport& report = reports_[index];
        if (outputFailure)
            fail(report, ResultKind::Unexpected, *outputFailure);
        report.message = resultMessage(report.kind, report.cause);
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
    }

    const EncryptSettings& settings_;
    std::vector<EncryptReport> reports_;  // by place in the listing; each written by one thread
};

}  // namespace

EncryptSummary EncryptRun::run(RunObserver& observer, const std::atomic<bool>& stop) const
{
    EncryptJob job(settings_);
    const RunLoop::Ended ended = RunLoop({.files = settings_.files,
                                          .clock = settings_.clock,
                                          .threads = settings_.threads,
                                          .key = settings_.key,
                                          .lineEnd = settings_.lineEnd,
                                          .encoder = settings_.encoder,
                                          .writer = settings_.writer})
                                     .run(job, observer, stop);

    EncryptSummary summary;
    summary.stopped = ended.stopped;
    summary.files = job.reports(ended.concluded);
    // A stopped run says in its log which files it left as they were.
    for (qsizetype i = static_cast<qsizetype>(ended.concluded); summary.stopped && i < settings_.files.size(); ++i)
        summary.notReached.append(PathParts::of(displayPath(settings_.files[i])).fileName());
    for (const EncryptReport& report : summary.files) {
        if (report.kind == ResultKind::Ok)
            ++summary.succeeded;
        else
            summary.anyFailed = true;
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
