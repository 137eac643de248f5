#pragma once
#include "kinds/file_kind.h"
#include "output_names.h"
#include "run_types.h"

#include <QDateTime>

#include <atomic>
#include <functional>
#include <optional>

namespace zelm::runs {

using Clock = std::function<QDateTime()>;
QDateTime localNow();

// Removes what killed runs left in the folders of `files` (once per folder).
void removeStaleTemporaries(const QStringList& files);

// One file of a run as the worker takes it up: its clock reading (once per
// file, before any check of its name) and the parts of its path.
struct FileStep {
    QString path;
    QString stamp;
    PathParts parts;
    bool unrepresentable = false;  // a name this system cannot spell: no handler can open it
    // What the error output says of such a file.
    static QString unrepresentableDetail()
    {
        return QStringLiteral("the file's name is not valid in this system's encoding");
    }

    FileStep(const QString& path, const QDateTime& clockReading);

    // A report of this file, to be filled in with how it ended.
    template <typename Report>
    Report report() const
    {
        Report report;
        report.path = path;
        report.fileName = parts.fileName();
        return report;
    }
};

// Hands files to the handlers of their suffixes. The observer hears of it
// the first time a run does so. An exception that leaves a handler is the
// file's unexpected failure: it is caught here, and nowhere else.
class HandlerCaller {
public:
    explicit HandlerCaller(RunObserver& observer) : observer_(observer) {}

    // The handler's outcome, or nullopt (with `detail` and `cause` saying
    // why) when it failed. A stop request inside the file passes through.
    template <typename Outcome>
    std::optional<Outcome> call(const FileStep& file, QString& detail, FailureCause& cause,
                                const std::function<Outcome(const kinds::FileKind& handler)>& handle)
    {
        if (!told_) {
            told_ = true;
            observer_.handingToHandler();
        }
        try {
            const kinds::FileKind* handler = kinds::kindForSuffix(file.parts.suffix);
            if (!handler)
                throw std::runtime_error("no handler for this kind of file");
            return handle(*handler);
        } catch (const kinds::StopRequested&) {
            throw;  // not the file's failure: the run ends here (forEachFile)
        } catch (const kinds::NameTooLong& error) {
            detail = QString::fromStdString(error.what());
            cause = FailureCause::NameTooLong;
        } catch (const std::exception& error) {
            detail = QString::fromStdString(error.what());
        } catch (...) {
            detail = QStringLiteral("unknown failure");
        }
        return std::nullopt;
    }

private:
    RunObserver& observer_;
    bool told_ = false;
};

// The loop both runs share: before each file the stop check, then the
// file's step, then its report to the observer and to `reports`. Ends early
// when a report ends the run. Returns whether it was stopped.
template <typename Report>
bool forEachFile(const QStringList& files, const Clock& clock, const std::atomic<bool>& stop, RunObserver& observer,
                 QList<Report>& reports, const std::function<Report(const FileStep&)>& step,
                 const std::function<bool(const Report&)>& endsRun)
{
    for (const QString& path : files) {
        if (stop.load())
            return true;
        const FileStep file(path, clock());
        Report report;
        try {
            report = step(file);
        } catch (const kinds::StopRequested&) {
            return true;  // stopped inside the file: nothing written for it, no report
        }
        observer.fileEnded(report);
        reports.append(report);
        if (endsRun(report))
            break;
    }
    return false;
}

}  // namespace zelm::runs
