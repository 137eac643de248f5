#pragma once
#include "deferred_outputs.h"
#include "kinds/file_kind.h"
#include "output_names.h"
#include "run_types.h"
#include "worker_pool.h"

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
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
        if (!told_.exchange(true))
            observer_.handingToHandler();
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
    std::atomic<bool> told_{false};  // files may reach handlers on several threads
};

// A file converted, its outputs not yet written.
template <typename Report>
struct PreparedFile {
    Report report;
    DeferredOutputs outputs;
    bool stopped = false;  // asked to stop inside it: nothing of it is written
};

// Writes a converted file's outputs. A failure is the file's unexpected
// failure, said as HandlerCaller says it; returns false then.
bool writeOutputs(const DeferredOutputs& outputs, kinds::OutputWriter& writer, QString& detail, FailureCause& cause);

// The loop both runs share. Before each file: the stop check, then its clock
// reading (its step starts now). Its conversion (`prepare`, told the index of
// the thread it runs on) may run beside the next files' on `threads` threads;
// its outputs are written and its report goes to the observer and to
// `reports` strictly in the listing's order (`commit`). Ends after a report
// that ends the run; files converted beyond it leave nothing behind.
// Returns whether it was stopped.
template <typename Report>
bool forEachFile(const QStringList& files, const Clock& clock, const std::atomic<bool>& stop, RunObserver& observer,
                 QList<Report>& reports, int threads,
                 const std::function<void(const FileStep&, int thread, PreparedFile<Report>&)>& prepare,
                 const std::function<void(PreparedFile<Report>&)>& commit,
                 const std::function<bool(const Report&)>& endsRun)
{
    auto convert = [&](const FileStep& file, int thread, PreparedFile<Report>& prepared) {
        try {
            prepare(file, thread, prepared);
        } catch (const kinds::StopRequested&) {
            prepared.stopped = true;  // stopped inside the file: nothing written for it, no report
        }
    };
    // Returns whether the run goes on after this file.
    auto finish = [&](PreparedFile<Report>& prepared) {
        commit(prepared);
        observer.fileEnded(prepared.report);
        reports.append(prepared.report);
        return !endsRun(prepared.report);
    };

    if (threads <= 1) {
        for (const QString& path : files) {
            if (stop.load())
                return true;
            PreparedFile<Report> prepared;
            convert(FileStep(path, clock()), 0, prepared);
            if (prepared.stopped)
                return true;
            if (!finish(prepared))
                break;
        }
        return false;
    }

    struct Slot {
        FileStep file;
        PreparedFile<Report> prepared;
        bool done = false;
    };
    std::mutex mutex;
    std::condition_variable converted;
    std::deque<std::unique_ptr<Slot>> inFlight;  // in the listing's order
    // Declared last: it is gone, and its tasks with it, before anything they use.
    WorkerPool pool(threads);
    const qsizetype ahead = 2 * threads;  // files converted ahead of the one written next
    qsizetype next = 0;
    bool stopped = false;
    for (;;) {
        while (!stopped && next < files.size() && inFlight.size() < static_cast<std::size_t>(ahead)) {
            if (stop.load()) {
                stopped = true;
                break;
            }
            inFlight.push_back(std::make_unique<Slot>(Slot{FileStep(files[next++], clock()), {}, false}));
            Slot* slot = inFlight.back().get();
            pool.submit([&, slot](int thread) {
                convert(slot->file, thread, slot->prepared);
                std::lock_guard lock(mutex);
                slot->done = true;
                converted.notify_all();
            });
        }
        if (inFlight.empty())
            return stopped;
        Slot& first = *inFlight.front();
        {
            std::unique_lock lock(mutex);
            converted.wait(lock, [&] { return first.done; });
        }
        if (first.prepared.stopped || !finish(first.prepared)) {
            // Wait for the files in hand, and leave them unwritten.
            std::unique_lock lock(mutex);
            converted.wait(lock, [&] {
                return std::all_of(inFlight.begin(), inFlight.end(), [](const auto& slot) { return slot->done; });
            });
            return first.prepared.stopped;
        }
        inFlight.pop_front();
    }
}

}  // namespace zelm::runs
