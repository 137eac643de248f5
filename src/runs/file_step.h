#pragma once
#include "deferred_outputs.h"
#include "kinds/file_kind.h"
#include "output_names.h"
#include "run_types.h"
#include "worker_pool.h"

#include <QDateTime>
#include <QFileDevice>
#include <QMap>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zelm::runs {

using Clock = std::function<QDateTime()>;
QDateTime localNow();

// Removes what killed runs left in the folders of `files` (once per folder),
// never one of `files` themselves.
void removeStaleTemporaries(const QStringList& files);

// One file of a run as the worker takes it up: its clock reading (once per
// file, before any check of its name) and the parts of its path.
struct FileStep {
    QString path;
    QString stamp;
    PathParts parts;
    bool unrepresentable = false;  // a name this system cannot spell: no handler can open it
    bool link = false;             // a symbolic link or another reparse point: never read
    // The source's permissions, which its outputs may not exceed.
    std::optional<QFileDevice::Permissions> permissions;
    // What the error output says of such a file.
    static QString unrepresentableDetail()
    {
        return QStringLiteral("ファイル名がこのシステムの文字コードで表せません");
    }
    static QString linkDetail() { return QStringLiteral("リンクです(リンク先は読みません)"); }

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

// For each folder of `files`: how far its file system's clock is from this
// PC's, as the run's writer found it when it claimed the folder.
QMap<QString, qint64> clockOffsetsOf(const QStringList& files, kinds::OutputWriter& writer);

// The cause the user is told of a refusal by a handler.
FailureCause causeOf(kinds::Refusal refusal);

// What the error output and the result log say of a file's unexpected
// failure: the error's text, and the cause where one is known.
void describeFailure(const std::exception& error, QString& detail, FailureCause& cause);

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
                throw std::runtime_error("この種類のファイルは扱えません");
            return handle(*handler);
        } catch (const kinds::StopRequested&) {
            throw;  // not the file's failure: the run ends here (forEachFile)
        } catch (const std::exception& error) {
            describeFailure(error, detail, cause);
        } catch (...) {
            detail = QStringLiteral("原因不明のエラー");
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
    std::optional<QFileDevice::Permissions> permissions;  // the source's, which its outputs may not exceed
    bool stopped = false;                                 // asked to stop inside it: nothing of it is written
};

// One converted file of a group whose outputs are written together.
struct GroupMember {
    const DeferredOutputs* outputs;
    FileReport* report;  // its detail and cause say why, when it failed
    std::optional<QFileDevice::Permissions> permissions;
    bool failed = false;  // an output could not be written or named
};

// Writes the outputs of a group of converted files: every output to a
// temporary file, then all of them made durable at once, then each given its
// name in order. A failure is its file's unexpected failure, said as
// HandlerCaller says it; the outputs that file had before it stay, as they
// would have one file after another.
void writeGroup(std::vector<GroupMember>& group, kinds::OutputWriter& writer);

// writeGroup() for a run's group, then `conclude` gives each report its end,
// told whether the file's outputs failed.
template <typename Report>
void commitGroup(std::vector<PreparedFile<Report>*>& group, kinds::OutputWriter& writer,
                 const std::function<void(Report&, bool outputFailed)>& conclude)
{
    std::vector<GroupMember> members;
    for (PreparedFile<Report>* prepared : group)
        members.push_back({&prepared->outputs, &prepared->report, prepared->permissions});
    writeGroup(members, writer);
    for (std::size_t i = 0; i < group.size(); ++i)
        conclude(group[i]->report, members[i].failed);
}

// A cipher for each of `threads` threads: the block layouts it builds as it
// goes are its own.
std::vector<cipher::Cipher> ciphersFor(const cipher::KeyParams& key, int threads);

// The loop both runs share. Before each file: the stop check, then its clock
// reading (its step starts now). Its conversion (`prepare`, told the index of
// the thread it runs on) may run beside the next files' on `threads` threads.
// Converted files are committed in groups, strictly in the listing's order
// (`commit` writes a group's outputs and says how each file ended); then each
// report goes to the observer and to `reports`. Ends after a report that ends
// the run; files converted beyond it leave nothing behind. Returns whether it
// was stopped.
template <typename Report>
bool forEachFile(const QStringList& files, const Clock& clock, const std::atomic<bool>& stop, RunObserver& observer,
                 QList<Report>& reports, int threads,
                 const std::function<void(const FileStep&, int thread, PreparedFile<Report>&)>& prepare,
                 const std::function<void(std::vector<PreparedFile<Report>*>&)>& commit,
                 const std::function<bool(const Report&)>& endsRun)
{
    auto convert = [&](const FileStep& file, int thread, PreparedFile<Report>& prepared) {
        try {
            prepared.permissions = file.permissions;
            prepare(file, thread, prepared);
        } catch (const kinds::StopRequested&) {
            prepared.stopped = true;  // stopped inside the file: nothing written for it, no report
        }
    };
    // Commits a group and reports its files; returns whether the run goes on.
    auto finish = [&](std::vector<PreparedFile<Report>*>& group) {
        commit(group);
        for (PreparedFile<Report>* prepared : group) {
            observer.fileEnded(prepared->report);
            reports.append(prepared->report);
            if (endsRun(prepared->report))
                return false;
        }
        return true;
    };

    if (threads <= 1) {
        for (const QString& path : files) {
            if (stop.load())
                return true;
            PreparedFile<Report> prepared;
            convert(FileStep(path, clock()), 0, prepared);
            if (prepared.stopped)
                return true;
            std::vector<PreparedFile<Report>*> group{&prepared};
            if (!finish(group))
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
    auto allDone = [&] {
        std::unique_lock lock(mutex);
        converted.wait(lock, [&] {
            return std::all_of(inFlight.begin(), inFlight.end(), [](const auto& slot) { return slot->done; });
        });
    };
    // Declared last: it is gone, and its tasks with it, before anything they use.
    WorkerPool pool(threads);
    // Files converted ahead of the first one not yet committed: enough to keep
    // every thread busy and to commit several at once, few enough to hold.
    const std::size_t ahead = static_cast<std::size_t>(4 * threads);
    qsizetype next = 0;
    bool stopSeen = false;
    for (;;) {
        while (!stopSeen && next < files.size() && inFlight.size() < ahead) {
            {
                // A converted first file is committed before more are taken
                // up, so that reports keep coming while the clock or the
                // listing is slow.
                std::lock_guard lock(mutex);
                if (!inFlight.empty() && inFlight.front()->done)
                    break;
            }
            if (stop.load()) {
                stopSeen = true;
                break;
            }
            inFlight.push_back(std::make_unique<Slot>(FileStep(files[next++], clock())));
            Slot* slot = inFlight.back().get();
            pool.submit([&, slot](int thread) {
                convert(slot->file, thread, slot->prepared);
                std::lock_guard lock(mutex);
                slot->done = true;
                converted.notify_all();
            });
        }
        if (inFlight.empty())
            return stopSeen;
        // The group: the first file once converted, and every converted file
        // after it up to one that was stopped, was not yet converted, or ends
        // the run.
        std::vector<PreparedFile<Report>*> group;
        {
            std::unique_lock lock(mutex);
            converted.wait(lock, [&] { return inFlight.front()->done; });
            for (const auto& slot : inFlight) {
                if (!slot->done || slot->prepared.stopped)
                    break;
                group.push_back(&slot->prepared);
                if (endsRun(slot->prepared.report))
                    break;
            }
        }
        if (!group.empty() && !finish(group)) {
            allDone();  // the files in hand are left unwritten
            return false;
        }
        inFlight.erase(inFlight.begin(), inFlight.begin() + static_cast<qsizetype>(group.size()));
        if (!inFlight.empty() && inFlight.front()->done && inFlight.front()->prepared.stopped) {
            allDone();
            return true;
        }
    }
}

}  // namespace zelm::runs
