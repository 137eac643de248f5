#include "run_loop.h"

#include "group_writer.h"
#include "run_folders.h"
#include "worker_pool.h"

#include <QDir>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace zelm::runs {

QDateTime localNow()
{
    return QDateTime::currentDateTime();
}

namespace {

// Staged outputs are made durable and named together at most this often
// (and when the run ends): one sync for a run of many small files, and
// outputs that appear steadily in a long one.
constexpr auto namingInterval = std::chrono::milliseconds(250);

// One file of the listing from the moment it is taken up to its report.
struct FileInFlight {
    FileInFlight(const files::ListedFile& listed, std::size_t index, const QDateTime& clockReading)
        : file(listed, index, clockReading)
    {}
    FileStep file;
    DeferredOutputs outputs;                     // held by its worker until they are staged
    StagedFile staged;                           // its outputs in temporary files, once converted
    files::SourcePermissions sourcePermissions;  // its mode and group, as the reading of the file saw them
    bool stopped = false;                        // asked to stop inside it: nothing of it is written, no report
    bool converted = false;                      // set under the loop's lock once a worker has converted and staged it
};

// The state of one run of the loop.
class LoopRun {
public:
    LoopRun(const RunSettings& settings, FileJob& job, RunObserver& observer, files::OutputWriter& writer,
            const std::atomic<bool>& stop, qint64 runStartedMs)
        : settings_(settings), job_(job), observer_(observer), writer_(writer), stop_(stop),
          threads_(std::max(settings.threads, 1)),
          folders_(claimFolders(settings.files, writer, settings.whyNotWritable)), clockOffsets_(folders_.clockOffsets),
          unwritable_(folders_.unwritable), runStartedMs_(runStartedMs),
          bytesInOrder_(static_cast<std::size_t>(settings.files.size()))
    {
        for (int i = 0; i < threads_; ++i)
            ciphers_.emplace_back(settings.key);
    }

    RunLoop::Ended run();

private:
    // Files taken up ahead of the first one not yet written: enough to keep
    // every worker busy and to write several at once, few enough to hold.
    // With one worker, one file at a time: a file is written before the
    // next is taken up, which tests that count calls rely on.
    std::size_t filesAhead() const { return threads_ == 1 ? 1 : static_cast<std::size_t>(4 * threads_); }
    bool mayTakeUpAnother();
    void takeUp(qsizetype index);
    std::optional<files::Failure> whyNotTaken(const FileStep& file) const;
    void convert(FileInFlight& entry, int thread);
    void stage(FileInFlight& entry);
    std::vector<FileInFlight*> nextGroup();
    bool commit(const std::vector<FileInFlight*>& group, bool last);
    bool nameStagedFiles();
    void waitForAll();
    void discardInFlight();
    RunLoop::Ended ended(bool stopped)
    {
        nameStagedFiles();
        return {stopped, concluded_};
    }

    const RunSettings& settings_;
    FileJob& job_;
    RunObserver& observer_;
    files::OutputWriter& writer_;
    const std::atomic<bool>& stop_;
    const int threads_;
    const FolderClaims folders_;                // each folder claimed once, before the first file
    const QMap<QString, qint64> clockOffsets_;  // per folder: its file system's clock less this PC's
    const QMap<QString, QString> unwritable_;   // the folders no output can be written in, with why
    const qint64 runStartedMs_;                 // by this PC's clock: a source written since may be being written
    ListingTurns bytesInOrder_;                 // the staged files' bytes go to disk in the listing's order
    std::vector<cipher::Cipher> ciphers_;       // one per worker: the block layouts a cipher builds are its own
    bool handOverTold_ = false;
    std::size_t concluded_ = 0;
    // Files whose outputs are staged, waiting to be named, in the listing's order.
    std::vector<StagedFile> staged_;
    std::vector<std::size_t> stagedIndexes_;
    std::chrono::steady_clock::time_point lastNamed_ = std::chrono::steady_clock::now();

    std::mutex mutex_;
    std::condition_variable converted_;
    std::deque<std::unique_ptr<FileInFlight>> inFlight_;  // in the listing's order
    // Declared last: it is gone, and its tasks with it, before anything they use.
    WorkerPool pool_{threads_};
};

RunLoop::Ended LoopRun::run()
{
    const files::ListedFiles& files = settings_.files;
    qsizetype next = 0;
    bool stopSeen = false;
    for (;;) {
        while (!stopSeen && next < files.size() && mayTakeUpAnother()) {
            if (stop_.load()) {
                stopSeen = true;
                break;
            }
            takeUp(next++);
        }
        if (inFlight_.empty())
            return ended(stopSeen);
        const std::vector<FileInFlight*> group = nextGroup();
        const bool last = !stopSeen && next >= files.size() && group.size() == inFlight_.size();
        const bool goOn = group.empty() || commit(group, last);
        inFlight_.erase(inFlight_.begin(), inFlight_.begin() + static_cast<qsizetype>(group.size()));
        if (!goOn) {
            discardInFlight();  // the files in hand are left unwritten
            return ended(false);
        }
        bool stoppedInside = false;
        {
            std::lock_guard lock(mutex_);
            stoppedInside = !inFlight_.empty() && inFlight_.front()->converted && inFlight_.front()->stopped;
        }
        if (stoppedInside) {
            discardInFlight();
            return ended(true);
        }
    }
}

bool LoopRun::mayTakeUpAnother()
{
    if (inFlight_.size() >= filesAhead())
        return false;
    // A converted first file is named before more are taken up, so that
    // reports keep coming while the clock or the listing is slow. No outputs
    // wait in memory: each worker holds one file's until it has staged them.
    std::lock_guard lock(mutex_);
    return inFlight_.empty() || !inFlight_.front()->converted;
}

// Step 1: on the loop's thread. A file that no handler may have is done
// here; the others go to a worker.
void LoopRun::takeUp(qsizetype index)
{
    const auto place = static_cast<std::size_t>(index);
    inFlight_.push_back(std::make_unique<FileInFlight>(settings_.files[index], place, settings_.clock()));
    FileInFlight* entry = inFlight_.back().get();
    bool done = !job_.takes(entry->file);
    if (!done) {
        if (const auto why = whyNotTaken(entry->file)) {
            job_.refuse(entry->file, *why);
            done = true;
        }
    }
    if (done) {
        bytesInOrder_.done(place);
        std::lock_guard lock(mutex_);
        entry->converted = true;
        return;
    }
    if (!std::exchange(handOverTold_, true))
        observer_.handingToHandler();
    pool_.submit([this, entry](int thread) {
        convert(*entry, thread);
        stage(*entry);
        std::lock_guard lock(mutex_);
        entry->converted = true;
        converted_.notify_all();
    });
}

// Why no handler may have the file (see FileStep::whyNoHandler), or no
// output can be written beside it: the files of such a folder fail alone,
// and the run goes on with the others.
std::optional<files::Failure> LoopRun::whyNotTaken(const FileStep& file) const
{
    if (auto why = file.whyNoHandler())
        return why;
    const auto unwritable = unwritable_.constFind(file.parts.folder);
    if (unwritable == unwritable_.constEnd())
        return std::nullopt;
    return files::Failure{.cause = files::FailureCause::FolderUnwritable,
                          .detail = QStringLiteral("フォルダー %1 に書き込めません: %2")
                                        .arg(QDir::toNativeSeparators(file.parts.folder), *unwritable)};
}

// Step 2: on a worker thread, the file read and converted. A stop request
// while it is read or converted marks it stopped.
void LoopRun::convert(FileInFlight& entry, int thread)
{
    const FileStep& file = entry.file;
    const files::StopCheck stop(&stop_);
    const kinds::ReadLimits limits = job_.readLimits(*file.kind);
    files::SourceBytes source = files::readSource(file.path, limits.maxBytes,
                                                  {.stop = stop,
                                                   .clockOffsetMs = clockOffsets_.value(file.parts.folder),
                                                   .runStartedMs = runStartedMs_,
                                                   .prefixIfTooLarge = limits.prefixBytes});
    entry.sourcePermissions = source.permissions;
    kinds::Conversion conversion{
        .cipher = ciphers_[static_cast<std::size_t>(thread)],
        .handling = settings_.handling,
        .stop = stop,
        .sourceName = file.path,
    };
    std::optional<DeferredOutputs> outputs = job_.convert(file, *file.kind, std::move(source), conversion);
    if (outputs)
        entry.outputs = std::move(*outputs);
    else
        entry.stopped = true;
}

// Step 2, still on the worker: the outputs go to temporary files at once,
// beside the other files' (a file server's trips overlap), their bytes
// after those of the files before them. Naming stays with the loop.
void LoopRun::stage(FileInFlight& entry)
{
    const std::size_t index = entry.file.index;
    const auto turnDone = qScopeGuard([&] { bytesInOrder_.done(index); });
    if (entry.stopped)
        return;
    entry.staged = stageOutputs(entry.outputs, entry.sourcePermissions, writer_, [&] { bytesInOrder_.waitFor(index); });
    entry.outputs.clear();
}

// The group: the first file once converted, and every converted file after
// it up to one that was stopped, was not yet converted, or ends the run.
std::vector<FileInFlight*> LoopRun::nextGroup()
{
    std::vector<FileInFlight*> group;
    std::unique_lock lock(mutex_);
    converted_.wait(lock, [&] { return inFlight_.front()->converted; });
    for (const auto& entry : inFlight_) {
        if (!entry->converted || entry->stopped)
            break;
        group.push_back(entry.get());
        if (job_.endsRun(entry->file.index))
            break;
    }
    return group;
}

// Step 3: adds a group's staged files to those waiting to be named, in the
// listing's order; every naming interval, at the run's end and at a file
// that ends it, names what is staged and reports those files. False when
// one ends the run.
bool LoopRun::commit(const std::vector<FileInFlight*>& group, bool last)
{
    bool endsRun = false;
    for (FileInFlight* entry : group) {
        staged_.push_back(std::move(entry->staged));
        stagedIndexes_.push_back(entry->file.index);
        endsRun = endsRun || job_.endsRun(entry->file.index);
    }
    if (last || endsRun || std::chrono::steady_clock::now() - lastNamed_ >= namingInterval)
        return nameStagedFiles();
    return true;
}

// Makes the staged outputs durable together, names them and reports their
// files in order; false when one of them ends the run.
bool LoopRun::nameStagedFiles()
{
    nameStaged(staged_, writer_);
    lastNamed_ = std::chrono::steady_clock::now();
    bool goOn = true;
    for (std::size_t i = 0; i < staged_.size() && goOn; ++i) {
        const std::size_t index = stagedIndexes_[i];
        observer_.fileEnded(job_.conclude(index, staged_[i].failure));
        ++concluded_;
        goOn = !job_.endsRun(index);
    }
    staged_.clear();
    stagedIndexes_.clear();
    return goOn;
}

void LoopRun::waitForAll()
{
    std::unique_lock lock(mutex_);
    converted_.wait(lock, [&] {
        return std::all_of(inFlight_.begin(), inFlight_.end(), [](const auto& entry) { return entry->converted; });
    });
}

// The run ends before the files still in hand: once their workers are done,
// what they staged goes, and nothing of them stays.
void LoopRun::discardInFlight()
{
    waitForAll();
    for (const auto& entry : inFlight_)
        for (const files::OutputWriter::Staged& output : entry->staged.outputs)
            files::OutputWriter::discard(output);
    inFlight_.clear();
}

}  // namespace

RunLoop::Ended RunLoop::run(FileJob& job, RunObserver& observer, const std::atomic<bool>& stop) const
{
    // What killed runs left was swept when the files were listed.
    const qint64 runStartedMs = QDateTime::currentMSecsSinceEpoch();
    files::OutputWriter ownWriter;
    files::OutputWriter& writer = settings_.writer ? *settings_.writer : ownWriter;
    // Every temporary file is named or gone when the loop ends: so is the run's claim on its folders.
    const auto release = qScopeGuard([&writer] { writer.releaseClaims(); });
    LoopRun loop(settings_, job, observer, writer, stop, runStartedMs);
    return loop.run();
}

}  // namespace zelm::runs
