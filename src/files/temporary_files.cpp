/*
 * Keeps one claim per folder in a map under a mutex, and answers questions about a folder from its
 * claim. Almost every call goes through claimOrFailure(), which finds the claim or creates the
 * owner file; syncFileSystemOf() only looks one up. A background thread takes the same mutex to
 * renew the owner files, so claiming and renewing never overlap.
 */
#include "temporary_files.h"

#include "config/file_saver.h"
#include "temporary_names.h"

#include <QDir>

#include <utility>

namespace zelm::files {

struct RunTemporaries::Claim {
    OwnerFile owner;
    qint64 offsetMs = 0;  // the file system's clock less this PC's
};

RunTemporaries::RunTemporaries(std::chrono::milliseconds renewEvery) : run_(randomName()), renewEvery_(renewEvery) {}

RunTemporaries::~RunTemporaries()
{
    {
        // Set under the mutex so the renewer can't miss the wake between testing ending_ and going
        // to sleep. The lock is dropped before the join, as the renewer needs it to wake and
        // leave.
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    if (renewer_.joinable())
        renewer_.join();
}

void RunTemporaries::release()
{
    const std::lock_guard lock(mutex_);
    claims_.clear();
}

// The sign of life of every claim, until the run ends: a run on another PC
// whose lock never reaches this one's share tells a live run by it.
void RunTemporaries::renewClaims()
{
    std::unique_lock lock(mutex_);
    // The mutex is free during the wait but held while renewing, so the map can't change under the
    // loop.
    while (!wake_.wait_for(lock, renewEvery_, [this] { return ending_; })) {
        for (const auto& claim : std::as_const(claims_))
            claim->owner.renew();
    }
}

RunTemporaries::Claim& RunTemporaries::claim(const QString& folder)
{
    const Result<Claim*> made = claimOrFailure(folder);
    if (!made)
        throw WriteError(
            config::failureText("create", ownerFileIn(QDir::cleanPath(folder), run_), made.failure().detail));
    return **made;
}

std::optional<QString> RunTemporaries::claimFolder(const QString& folder)
{
    const Result<Claim*> made = claimOrFailure(folder);
    if (!made)
        return made.failure().detail;
    return std::nullopt;
}

Result<RunTemporaries::Claim*> RunTemporaries::claimOrFailure(const QString& folder)
{
    // The cleaned path is the key, so "out/" and "out" share one claim.
    const QString key = QDir::cleanPath(folder);
    const std::lock_guard lock(mutex_);
    if (auto found = claims_.find(key); found != claims_.end())
        return found->get();
    if (!renewer_.joinable())
        renewer_ = std::thread([this] { renewClaims(); });
    // Taken before the file is created: 10:00:00 here and a stamp of 10:00:05 give an offset of
    // 5000, which includes any delay in creating it.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    Result<OwnerFile> owner = OwnerFile::create(std::make_shared<const HeldFolder>(key), ownerFileIn(key, run_));
    if (!owner)
        return owner.failure();
    // Read before the owner file is moved into the claim.
    const QDateTime written = owner->written();
    auto claim = std::make_shared<Claim>(Claim{.owner = std::move(*owner)});
    if (written.isValid())
        claim->offsetMs = before.msecsTo(written);
    claims_.insert(key, claim);
    return claim.get();
}

QString RunTemporaries::newTemporaryIn(const QString& folder)
{
    // Must come first: a sweep takes temporary files whose owner file is gone for leftovers.
    claim(folder);
    return QDir::cleanPath(folder) + u'/' + temporaryPrefix + run_ + u'-' + QString::number(++next_, 36) + u'-' +
           randomName() + QStringLiteral(".tmp");
}

QDateTime RunTemporaries::fileSystemNow(const QString& folder)
{
    return QDateTime::currentDateTimeUtc().addMSecs(claim(folder).offsetMs);
}

std::shared_ptr<const HeldFolder> RunTemporaries::heldFolder(const QString& folder)
{
    return claim(folder).owner.folder();
}

std::optional<quint32> RunTemporaries::newFileGroup(const QString& folder)
{
    return claim(folder).owner.newFileGroup();
}

bool RunTemporaries::syncFileSystemOf(const QString& folder)
{
    std::shared_ptr<Claim> claim;
    {
        const std::lock_guard lock(mutex_);
        const auto found = claims_.find(QDir::cleanPath(folder));
        if (found == claims_.end())
            return false;
        // The copied pointer keeps the claim alive if release() clears the map meanwhile, and the
        // sync runs without holding up renewals.
        claim = *found;
    }
    return claim->owner.syncFileSystem();
}

}  // namespace zelm::files
