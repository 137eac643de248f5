#include "run_loop.h"

#include "files/source_file.h"
#include "group_writer.h"
#include "run_folders.h"
#include "worker_pool.h"

#include <QScopeGuard>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace zelm::runs {

QDateTime localNow()
{
    return QDateTime::currentDateTime();
}

namespace {

// One file of the listing from its conversion to its report.
// The most bytes of converted outputs that wait in memory to be written
// before the loop takes up another file (the files being converted hold
// their own besides, each bounded by its kind).
constexpr qint64 maxBytesWaiting = 64 * 1024 * 1024;

struct FileInFlight {
    FileInFlight(const QString& path, const QDateTime& clockReading, std::size_t place)
        : file(path, clockReading), index(place)
    {}
    FileStep file;
    std::size_t index;
    DeferredOutputs outputs;
    bool stopped = false;    // asked to stop inside it: nothing of it is written, no report
    bool converted = false;  // set under the loop's lock
};

// Converts one file; a stop request inside it marks it stopped.
void convert(FileJob& job, HandlerAccess& handlers, FileInFlight& entry, int thread)
{
    try {
        FileConversion conversion(handlers, thread, entry.outputs);
        job.convert(entry.file, entry.index, conversion);
    } catch (const files::StopRequested&) {
        entry.stopped = true;
    }
}

// The state of one run of the loop: the files taken up and not yet reported.
class LoopRun {
public:
    LoopRun(FileJob& job, files::OutputWriter& writer, RunObserver& observer)
        : job_(job), writer_(writer), observer_(observer)
    {}

    // Writes a group's outputs and reports its files; false when one ends the run.
    bool commit(const std::vector<FileInFlight*>& group)
    {
        std::vector<GroupMember> members;
        for (FileInFlight* entry : group)
            members.push_back({&entry->outputs, entry->file.permissions, std::nullopt});
        writeGroup(members, writer_);
        for (std::size_t i = 0; i < group.size(); ++i) {
            observer_.fileEnded(job_.conclude(group[i]->index, members[i].failure));
            ++concluded_;
            if (job_.endsRun(group[i]->index))
                return false;
        }
        return true;
    }
    std::size_t concluded() const { return concluded_; }

private:
    FileJob& job_;
    files::OutputWriter& writer_;
    RunObserver& observer_;
    std::size_t concluded_ = 0;
};

}  // namespace

RunLoop::RunLoop(RunSetup setup) : setup_(std::move(setup))
{
    setup_.threads = std::max(setup_.threads, 1);
}

RunLoop::Ended RunLoop::run(FileJob& job, RunObserver& observer, const std::atomic<bool>& stop) const
{
    const qint64 runStartedMs = QDateTime::currentMSecsSinceEpoch();
    removeStaleTemporaries(setup_.files);
    files::OutputWriter ownWriter;
    files::OutputWriter& writer = setup_.writer ? *setup_.writer : ownWriter;
    // Every temporary file is named or gone when the loop ends: so is the run's claim on its folders.
    const auto release = qScopeGuard([&writer] { writer.releaseClaims(); });
    HandlerAccess handlers({.key = setup_.key,
                            .threads = setup_.threads,
                            .lineEnd = setup_.lineEnd,
                            .encoder = setup_.encoder,
                            .clockOffsets = clockOffsetsOf(setup_.files, writer),
                            .runStartedMs = runStartedMs},
                           stop, observer);
    return convertAndWrite(job, handlers, writer, observer, stop);
}

RunLoop::Ended RunLoop::convertAndWrite(FileJob& job, HandlerAccess& handlers, files::OutputWriter& writer,
                                        RunObserver& observer, const std::atomic<bool>& stop) const
{
    const QStringList& files = setup_.files;
    const Clock& clock = setup_.clock;
    const int threads = setup_.threads;
    LoopRun loop(job, writer, observer);
    const auto ended = [&](bool stopped) { return Ended{stopped, loop.concluded()}; };

    if (threads == 1) {
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (stop.load())
                return ended(true);
            FileInFlight entry(files[i], clock(), static_cast<std::size_t>(i));
            convert(job, handlers, entry, 0);
            if (entry.stopped)
                return ended(true);
            if (!loop.commit({&entry}))
                break;
        }
        return ended(false);
    }

    std::mutex mutex;
    std::condition_variable converted;
    std::deque<std::unique_ptr<FileInFlight>> inFlight;  // in the listing's order
    const auto waitForAll = [&] {
        std::unique_lock lock(mutex);
        converted.wait(lock, [&] {
            return std::all_of(inFlight.begin(), inFlight.end(), [](const auto& entry) { return entry->converted; });
        });
    };
    // Declared last: it is gone, and its tasks with it, before anything they use.
    WorkerPool pool(threads);
    // Files converted ahead of the first one not yet written: enough to keep
    // every thread busy and to write several at once, few enough to hold.
    const std::size_t ahead = static_cast<std::size_t>(4 * threads);
    qsizetype next = 0;
    bool stopSeen = false;
    for (;;) {
        while (!stopSeen && next < files.size() && inFlight.size() < ahead) {
            {
                // A converted first file is written before more are taken up,
                // so that reports keep coming while the clock or the listing is slow.
                std::lock_guard lock(mutex);
                if (!inFlight.empty() && inFlight.front()->converted)
                    break;
                // Converted outputs wait in memory for their turn: no more
                // files are taken up while they hold the budget.
                qint64 held = 0;
                for (const auto& entry : inFlight)
                    held += entry->converted ? entry->outputs.bytes() : 0;
                if (held >= maxBytesWaiting)
                    break;
            }
            if (stop.load()) {
                stopSeen = true;
                break;
            }
            inFlight.push_back(std::make_unique<FileInFlight>(files[next], clock(), static_cast<std::size_t>(next)));
            ++next;
            FileInFlight* entry = inFlight.back().get();
            pool.submit([&, entry](int thread) {
                convert(job, handlers, *entry, thread);
                std::lock_guard lock(mutex);
                entry->converted = true;
                converted.notify_all();
            });
        }
        if (inFlight.empty())
            return ended(stopSeen);
        // The group: the first file once converted, and every converted file
        // after it up to one that was stopped, was not yet converted, or ends the run.
        std::vector<FileInFlight*> group;
        {
            std::unique_lock lock(mutex);
            converted.wait(lock, [&] { return inFlight.front()->converted; });
            for (const auto& entry : inFlight) {
                if (!entry->converted || entry->stopped)
                    break;
                group.push_back(entry.get());
                if (job.endsRun(entry->index))
                    break;
            }
        }
        if (!group.empty() && !loop.commit(group)) {
            waitForAll();  // the files in hand are left unwritten
            return ended(false);
        }
        inFlight.erase(inFlight.begin(), inFlight.begin() + static_cast<qsizetype>(group.size()));
        bool stoppedInside = false;
        {
            std::lock_guard lock(mutex);
            stoppedInside = !inFlight.empty() && inFlight.front()->converted && inFlight.front()->stopped;
        }
        if (stoppedInside) {
            waitForAll();
            return ended(true);
        }
    }
}

}  // namespace zelm::runs
