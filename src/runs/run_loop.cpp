#include "run_loop.h"

#include "group_writer.h"
#include "parallel_naming.h"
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

// Staged outputs are made durable and named together at most this often,
// and, where names are reserved first, no sooner than this after a group
// that took longer to name (and at once when the run ends): one sync and one
// note for a run of many small files, where each group costs a few trips to
// a file server, and outputs that appear steadily in a long one. Where a
// rename refuses an existing name, a group costs no trip of its own, and one
// that took longer lets the next begin at once.
constexpr auto namingInterval = std::chrono::milliseconds(250);

// The state of one run of the loop.
class LoopRun {
public:
    LoopRun(const RunSettings& settings, FileJob& job, RunObserver& observer, files::OutputWriter& writer,
            const std::atomic<bool>& stop, qint64 runStartedMs)
        : settings_(settings), job_(job), observer_(observer), writer_(writer), stop_(stop),
          threads_(std::max(settings.threads, 1)),
          claims_(claimFolders(settings.files, writer, settings.whyNotWritable)), runStartedMs_(runStartedMs),
          bytesInOrder_(static_cast<std::size_t>(settings.files.size()))
    {
        for (int i = 0; i < threads_; ++i)
            ciphers_.emplace_back(settings.key);
    }

    RunLoop::Ended run();

private:
    // Files taken up ahead of the first one not yet staged: enough to keep
    // every worker busy and to write several at once, few enough to hold.
    // With one worker, one file at a time: a file is staged before the next
    // is taken up, which tests that count calls rely on; the next one is
    // read while a group is named.
    std::size_t filesAhead() const { return threads_ == 1 ? 1 : static_cast<std::size_t>(4 * threads_); }
    bool mayTakeUpAnother();
    void takeUp(qsizetype index);
    std::optional<files::Failure> whyNotTaken(const RunFile& file) const;
    void convert(RunFile& file, int thread);
    void stage(RunFile& file);
    void waitForConvertedOrNamed();
    bool frontConverted();
    std::size_t convertedGroup();
    void addToStaged(std::size_t count);
    void startNamingIfDue();
    bool tellNamed();
    RunLoop::Ended stoppedInsideFront();
    void waitForAll();
    void discardInFlight();
    void namingEnded()
    {
        const std::lock_guard lock(mutex_);
        groupNamedAt_ = std::chrono::steady_clock::now();
        converted_.notify_all();
    }

    const RunSettings& settings_;
    FileJob& job_;
    RunObserver& observer_;
    files::OutputWriter& writer_;
    const std::atomic<bool>& stop_;
    const int threads_;
    // Each folder's claim, made once before the first file: whether it takes outputs, and its clock.
    const QMap<QString, files::OutputWriter::FolderClaim> claims_;
    const qint64 runStartedMs_;            // by this PC's clock: a source written since may be being written
    ListingTurns bytesInOrder_;            // the staged files' bytes go to disk in the listing's order
    std::vector<cipher::Cipher> ciphers_;  // one per worker: the block layouts a cipher builds are its own
    qsizetype next_ = 0;                   // the next file of the listing to take up
    bool stopSeen_ = false;                // asked to stop before taking up file `next_`
    bool handOverTold_ = false;
    std::size_t concluded_ = 0;
    // Files whose outputs are staged, waiting for the next group to be named, in the listing's order.
    std::vector<std::unique_ptr<RunFile>> staged_;
    bool ending_ = false;  // a file that ends the run is staged: no file after it is
    // When the last group began to be named, or was named where that took longer than the interval.
    std::chrono::steady_clock::time_point lastNamed_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point groupStartedAt_;

    std::mutex mutex_;
    std::condition_variable converted_;                   // a file converted, or a group named
    std::chrono::steady_clock::time_point groupNamedAt_;  // under the lock, set by the naming
    std::deque<std::unique_ptr<RunFile>> inFlight_;       // in the listing's order
    // Declared last: they are gone, and their tasks with them, before anything they use.
    GroupNaming naming_{writer_, threads_, [this] { namingEnded(); }};
    WorkerPool pool_{threads_};
};

RunLoop::Ended LoopRun::run()
{
    const files::ListedFiles& files = settings_.files;
    for (;;) {
        while (!ending_ && !stopSeen_ && next_ < files.size() && mayTakeUpAnother()) {
            if (stop_.load()) {
                stopSeen_ = true;
                break;
            }
            takeUp(next_++);
        }
        startNamingIfDue();
        if (inFlight_.empty() && !naming_.busy())
            return {stopSeen_, concluded_};
        waitForConvertedOrNamed();
        if (naming_.named()) {
            if (!tellNamed()) {
                discardInFlight();  // the files in hand are left unwritten
                return {false, concluded_};
            }
            startNamingIfDue();
        }
        if (!frontConverted())
            continue;
        if (inFlight_.front()->stopped)
            return stoppedInsideFront();
        addToStaged(convertedGroup());
        if (ending_)
            discardInFlight();  // converted beyond the file that ends the run: nothing of them stays
        startNamingIfDue();
    }
}

bool LoopRun::mayTakeUpAnother()
{
    if (inFlight_.size() >= filesAhead())
        return false;
    // A group named is told before more are taken up; while it is being
    // named, the next files are read, converted and staged, with one worker
    // too: on a file server their trips and the group's are on their way
    // side by side.
    if (naming_.named())
        return false;
    // A converted first file joins the staged ones before more are taken up,
    // so that groups keep being named while the clock or the listing is
    // slow. No outputs wait in memory: each worker holds one file's until it
    // has staged them.
    std::lock_guard lock(mutex_);
    return inFlight_.empty() || !inFlight_.front()->converted;
}

// Step 1: on the loop's thread. A file that no handler may have is done
// here; the others go to a worker.
void LoopRun::takeUp(qsizetype index)
{
    const auto place = static_cast<std::size_t>(index);
    inFlight_.push_back(std::make_unique<RunFile>(settings_.files[index], place, settings_.clock()));
    RunFile* file = inFlight_.back().get();
    bool done = !job_.takes(*file);
    if (!done) {
        if (const auto why = whyNotTaken(*file)) {
            job_.refuse(*file, *why);
            done = true;
        }
    }
    if (done) {
        bytesInOrder_.done(place);
        std::lock_guard lock(mutex_);
        file->converted = true;
        return;
    }
    if (!std::exchange(handOverTold_, true))
        observer_.handingToHandler();
    pool_.submit([this, file](int thread) {
        convert(*file, thread);
        stage(*file);
        std::lock_guard lock(mutex_);
        file->converted = true;
        converted_.notify_all();
    });
}

// Why no handler may have the file (see RunFile::whyNoHandler), or no
// output can be written beside it: the files of such a folder fail alone,
// and the run goes on with the others.
std::optional<files::Failure> LoopRun::whyNotTaken(const RunFile& file) const
{
    if (auto why = file.whyNoHandler())
        return why;
    const std::optional<QString> unwritable = claims_.value(file.parts.folder).unwritable;
    if (!unwritable)
        return std::nullopt;
    return files::Failure{.cause = files::FailureCause::FolderUnwritable,
                          .detail = QStringLiteral("フォルダー %1 に書き込めません: %2")
                                        .arg(QDir::toNativeSeparators(file.parts.folder), *unwritable)};
}

// Step 2: on a worker thread, the file read and converted. A stop request
// while it is read or converted marks it stopped.
void LoopRun::convert(RunFile& file, int thread)
{
    const files::StopCheck stop(&stop_);
    const kinds::ReadLimits limits = job_.readLimits(*file.kind);
    files::SourceBytes source = files::readSource(file.path, limits.maxBytes,
                                                  {.stop = stop,
                                                   .clockOffsetMs = claims_.value(file.parts.folder).clockOffsetMs,
                                                   .runStartedMs = runStartedMs_,
                                                   .prefixIfTooLarge = limits.prefixBytes});
    file.sourcePermissions = source.permissions;
    kinds::Conversion conversion{
        .cipher = ciphers_[static_cast<std::size_t>(thread)],
        .lineEnd = settings_.lineEnd,
        .encoder = settings_.encoder,
        .stop = stop,
        .sourceName = file.path,
    };
    file.stopped = !job_.convert(file, std::move(source), conversion);
}

// Step 2, still on the worker: the outputs go to temporary files at once,
// beside the other files' (a file server's trips overlap), their bytes
// after those of the files before them. Naming stays with the loop.
void LoopRun::stage(RunFile& file)
{
    const std::size_t index = file.index;
    const auto turnDone = qScopeGuard([&] { bytesInOrder_.done(index); });
    if (file.stopped)
        return;
    stageOutputs(file, writer_, [&] { bytesInOrder_.waitFor(index); });
}

void LoopRun::waitForConvertedOrNamed()
{
    std::unique_lock lock(mutex_);
    converted_.wait(lock, [&] { return (!inFlight_.empty() && inFlight_.front()->converted) || naming_.named(); });
}

bool LoopRun::frontConverted()
{
    const std::lock_guard lock(mutex_);
    return !inFlight_.empty() && inFlight_.front()->converted;
}

// How many files the group has: the first file, converted, and every
// converted file after it up to one that was stopped, was not yet
// converted, or ends the run.
std::size_t LoopRun::convertedGroup()
{
    std::size_t count = 0;
    const std::lock_guard lock(mutex_);
    for (const auto& file : inFlight_) {
        if (!file->converted || file->stopped)
            break;
        ++count;
        if (job_.endsRun(file->index))
            break;
    }
    return count;
}

// Step 3: the group's first `count` files in hand wait, staged and in the
// listing's order, for the next group to be named.
void LoopRun::addToStaged(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        ending_ = ending_ || job_.endsRun(inFlight_.front()->index);
        staged_.push_back(std::move(inFlight_.front()));
        inFlight_.pop_front();
    }
}

// What is staged is made durable and named together, while later files are
// converted and staged: once the group before it is named and the naming
// interval has passed (see namingInterval), at the run's end and at a file
// that ends it.
void LoopRun::startNamingIfDue()
{
    if (staged_.empty() || naming_.busy())
        return;
    const bool nothingMore = inFlight_.empty() && (stopSeen_ || next_ >= settings_.files.size());
    const auto now = std::chrono::steady_clock::now();
    if (!nothingMore && !ending_ && now - lastNamed_ < namingInterval)
        return;
    groupStartedAt_ = now;
    naming_.start(std::exchange(staged_, {}));
}

// Reports the files of the group just named, in the listing's order; false
// when one of them ends the run.
bool LoopRun::tellNamed()
{
    const std::vector<std::unique_ptr<RunFile>> named = naming_.take();
    bool goOn = true;
    for (std::size_t i = 0; i < named.size() && goOn; ++i) {
        observer_.fileEnded(job_.conclude(named[i]->index, named[i]->outputFailure));
        ++concluded_;
        goOn = !job_.endsRun(named[i]->index);
    }
    // Not when it was told: the loop may have been taking up a file meanwhile.
    const std::lock_guard lock(mutex_);
    // With one worker, from its end, as a run one file after another.
    const bool quick = threads_ > 1 && (!writer_.reservesNames() || groupNamedAt_ - groupStartedAt_ < namingInterval);
    lastNamed_ = quick ? groupStartedAt_ : groupNamedAt_;
    return goOn;
}

// Asked to stop inside the first file in hand: nothing of it and of the
// files after it is written; those staged before it are named and reported.
RunLoop::Ended LoopRun::stoppedInsideFront()
{
    discardInFlight();
    if (naming_.busy())
        tellNamed();
    stopSeen_ = true;
    startNamingIfDue();
    if (naming_.busy())
        tellNamed();
    return {true, concluded_};
}

void LoopRun::waitForAll()
{
    std::unique_lock lock(mutex_);
    converted_.wait(lock, [&] {
        return std::all_of(inFlight_.begin(), inFlight_.end(), [](const auto& file) { return file->converted; });
    });
}

// The run ends before the files still in hand: once their workers are done,
// what they staged goes, and nothing of them stays.
void LoopRun::discardInFlight()
{
    waitForAll();
    for (const auto& file : inFlight_)
        for (const files::OutputWriter::Staged& output : file->staged)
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
