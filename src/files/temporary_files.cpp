#include "temporary_files.h"

#include "config/file_saver.h"
#include "config/native_path.h"
#include "config/windows_api.h"
#include "failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelm::files {
namespace {

const QString temporaryPrefix = QStringLiteral(".zelm-");
const QString ownerSuffix = QStringLiteral(".owner");
const QString clockSuffix = QStringLiteral(".clock");
// For temporary files of the older form, which no run owns: longer than any
// pause in writing one output (the data is in memory and goes out in one
// piece, and the rename follows at once).
constexpr qint64 staleAfterSeconds = 120;
// A run renews its owner file this often, and an owner file that nobody has
// renewed for far longer (by the file system's own clock) is a killed run's.
// The lock alone does not tell: on many shares it is local to the client and
// never reaches the server, so a run on another PC looks unlocked from here.
constexpr qint64 ownerSilentAfterSeconds = 180;

QString randomName()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

QString ownerFileOf(const QString& folder, const QString& run)
{
    return folder + u'/' + temporaryPrefix + run + ownerSuffix;
}

// Whether the run that made an owner file still holds it.
enum class Owner {
    Live,      // held here, or renewed lately (its run may work on another PC)
    Gone,      // the file is gone, or now removed: its run was killed
    Creating,  // held by nobody but still empty: a run is creating it this moment
};

#ifdef Q_OS_WIN
using Handle = HANDLE;
const Handle noHandle = INVALID_HANDLE_VALUE;

QString systemReason(DWORD error)
{
    return config::win32ErrorText(error);
}

// Created and held in one call: open without delete sharing, which a file
// server refuses to delete for any other client while the handle is open.
Handle createOwnerFile(const QString& path, QString& why)
{
    const Handle handle =
        CreateFileW(config::win32Path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        why = systemReason(GetLastError());
        return noHandle;
    }
    DWORD written = 0;
    WriteFile(handle, "zelm", 4, &written, nullptr);  // its time is the file system's now
    return handle;
}

void releaseOwnerFile(Handle handle, const HeldFolder& folder, const QString& name)
{
    CloseHandle(handle);
    folder.remove(name);
}

// Rewrites the content in place: the file server stamps the write with its
// own time, and the flush sends it there at once.
void renewOwnerFile(Handle handle)
{
    OVERLAPPED start{};
    DWORD written = 0;
    WriteFile(handle, "zelm", 4, &written, &start);
    FlushFileBuffers(handle);
}

// A held owner file cannot be deleted; one that can, and that nobody has
// renewed for long, was its killed run's.
Owner ownerOf(const QString& path, const std::function<bool()>& silentForLong)
{
    if (!silentForLong())
        return Owner::Live;
    if (DeleteFileW(config::win32Path(path).c_str()))
        return Owner::Gone;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return Owner::Gone;
    return Owner::Live;  // a sharing violation, or a file we may not delete: leave it
}
#else
using Handle = int;
const Handle noHandle = -1;

// An open-file lock: held by this open file alone, so another run of the
// same process (an encryption beside a decryption) is refused it too.
bool lockExclusively(int fd)
{
#ifdef F_OFD_SETLK
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return true;
    if (errno != EINVAL)
        return false;
#endif
    return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

Handle createOwnerFile(const QString& path, QString& why)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return noHandle;
    }
    // A file system without locks still gets its owner files; age tells there.
    lockExclusively(fd);
    // Written once locked: an empty owner file is one in the making.
    if (::write(fd, "zelm", 4) != 4) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        ::unlink(native.constData());
        return noHandle;
    }
    return fd;
}

void releaseOwnerFile(Handle fd, const HeldFolder& folder, const QString& name)
{
    // Closed first: a file server refuses to delete a file that is open.
    ::close(fd);
    folder.remove(name);
}

// Rewrites the content in place: the file server stamps the write with its
// own time, and the sync sends it there at once.
void renewOwnerFile(Handle fd)
{
    if (::pwrite(fd, "zelm", 4, 0) == 4)
        ::fdatasync(fd);
}

// A lock held here is a live run of this PC. A file nobody here holds (or a
// file system without locks) is a killed run's only once nobody has renewed
// it for long: its run may be working on another PC.
Owner ownerOf(const QString& path, const std::function<bool()>& silentForLong)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? Owner::Gone : Owner::Live;  // another user's, say: leave it
    if (!lockExclusively(fd) && (errno == EAGAIN || errno == EACCES || errno == EWOULDBLOCK)) {
        ::close(fd);
        return Owner::Live;
    }
    if (::lseek(fd, 0, SEEK_END) == 0) {
        ::close(fd);
        return Owner::Creating;
    }
    ::close(fd);
    if (!silentForLong())
        return Owner::Live;
    ::unlink(native.constData());
    return Owner::Gone;
}
#endif

// The file system's time now in `folder`, from a file written there for it;
// this PC's clock when nothing can be written there.
QDateTime probeFileSystemNow(const QString& folder)
{
    const QString probe = folder + u'/' + temporaryPrefix + randomName() + clockSuffix;
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return QDateTime::currentDateTimeUtc();
    file.write("zelm");
    file.close();
    const QDateTime written = QFileInfo(probe).lastModified().toUTC();
    QFile::remove(probe);
    return written.isValid() ? written : QDateTime::currentDateTimeUtc();
}

// The run a temporary name belongs to: ".zelm-<run>-<n>.tmp…" gives <run>;
// an owner file ".zelm-<run>.owner" gives <run>; the older form, none.
QString runOf(const QString& name)
{
    const QString rest = name.mid(temporaryPrefix.size());
    if (rest.endsWith(ownerSuffix))
        return rest.chopped(ownerSuffix.size());
    const qsizetype dash = rest.indexOf(u'-');
    const qsizetype dot = rest.indexOf(u'.');
    return dash > 0 && (dot < 0 || dash < dot) ? rest.left(dash) : QString();
}

// Removes a temporary file, and when it is a reservation note, the empty
// files it reserved (plain names in the same folder, not one of `keep`).
void removeTemporary(const QDir& dir, const QFileInfo& entry, const QSet<QString>& keep)
{
    if (entry.fileName().endsWith(reservationNoteSuffix)) {
        QFile note(entry.filePath());
        if (note.size() <= maxReservationNoteBytes && note.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = note.readAll().split('\n');
            note.close();
            for (const QByteArray& line : lines) {
                const QString reservedName = QString::fromUtf8(line);
                if (!isPlainFileName(reservedName))
                    continue;
                const QFileInfo reserved(dir.filePath(reservedName));
                if (reserved.isFile() && !reserved.isSymLink() && reserved.size() == 0 &&
                    !keep.contains(reserved.filePath()))
                    QFile::remove(reserved.filePath());
            }
        }
    }
    QFile::remove(entry.filePath());
}

}  // namespace

std::optional<QString> whyNotWritable(const QString& folder)
{
    // A clock reading's name: a sweep leaves it to its maker for a while.
    const QString probe = QDir(folder).filePath(temporaryPrefix + randomName() + clockSuffix);
#ifdef Q_OS_WIN
    // Gone as it is closed: one call to the file server.
    const HANDLE handle =
        CreateFileW(config::win32Path(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return systemReason(GetLastError());
    CloseHandle(handle);
#else
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return file.errorString();
    file.close();
    // A file server may still hold it open a moment after the close (FUSE
    // closes it after the call returns) and refuse to delete it meanwhile.
    for (int attempt = 0; attempt < 10 && !QFile::remove(probe) && QFileInfo::exists(probe); ++attempt)
        QThread::msleep(20);
#endif
    return std::nullopt;
}

bool isPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u".." || name.size() > 255)
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            return false;
    }
    // Windows' device names stand for a device whatever follows a dot.
    static const QStringList devices = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                        QStringLiteral("NUL")};
    const QString base = name.section(u'.', 0, 0).trimmed().toUpper();
    if (devices.contains(base))
        return false;
    if ((base.startsWith(QStringLiteral("COM")) || base.startsWith(QStringLiteral("LPT"))) && base.size() == 4 &&
        (base.at(3).isDigit() || base.at(3) == QChar(0xB9) || base.at(3) == QChar(0xB2) || base.at(3) == QChar(0xB3)))
        return false;
    return true;
}

HeldFolder::HeldFolder(const QString& path) : path_(path)
{
#ifndef Q_OS_WIN
    // Without the descriptor (a folder that cannot be opened), by its path.
#ifdef O_PATH
    constexpr int reach = O_PATH;  // no need to read the folder to remove entries through it
#else
    constexpr int reach = O_RDONLY;
#endif
    fd_ = ::open(QFile::encodeName(path).constData(), reach | O_DIRECTORY | O_CLOEXEC);
#endif
}

HeldFolder::~HeldFolder()
{
#ifndef Q_OS_WIN
    if (fd_ >= 0)
        ::close(fd_);
#endif
}

bool HeldFolder::remove(const QString& name) const
{
#ifdef Q_OS_WIN
    const std::wstring native = config::win32Path(path_ + u'/' + name);
    return DeleteFileW(native.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
#else
    const QByteArray native = QFile::encodeName(fd_ >= 0 ? name : path_ + u'/' + name);
    return ::unlinkat(fd_ >= 0 ? fd_ : AT_FDCWD, native.constData(), 0) == 0 || errno == ENOENT;
#endif
}

struct RunTemporaries::Claim {
    std::shared_ptr<const HeldFolder> folder;
    QString ownerFile;
    Handle handle = noHandle;
    qint64 offsetMs = 0;                  // the file system's clock less this PC's
    std::optional<quint32> newFileGroup;  // the owner file's group, as any new file there gets it

    ~Claim()
    {
        if (handle != noHandle)
            releaseOwnerFile(handle, *folder, QFileInfo(ownerFile).fileName());
    }
};

RunTemporaries::RunTemporaries(std::chrono::milliseconds renewEvery) : run_(randomName()), renewEvery_(renewEvery) {}

RunTemporaries::~RunTemporaries()
{
    {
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
    while (!wake_.wait_for(lock, renewEvery_, [this] { return ending_; })) {
        for (const auto& claim : std::as_const(claims_))
            renewOwnerFile(claim->handle);
    }
}

RunTemporaries::Claim& RunTemporaries::claim(const QString& folder)
{
    QString why;
    if (Claim* made = tryClaim(folder, why))
        return *made;
    throw WriteError(config::failureText("create", ownerFileOf(QDir::cleanPath(folder), run_), why));
}

std::optional<QString> RunTemporaries::claimFolder(const QString& folder)
{
    QString why;
    if (tryClaim(folder, why))
        return std::nullopt;
    return why;
}

RunTemporaries::Claim* RunTemporaries::tryClaim(const QString& folder, QString& why)
{
    const QString key = QDir::cleanPath(folder);
    const std::lock_guard lock(mutex_);
    if (auto found = claims_.find(key); found != claims_.end())
        return found->get();
    if (!renewer_.joinable())
        renewer_ = std::thread([this] { renewClaims(); });
    auto claim = std::make_shared<Claim>();
    claim->folder = std::make_shared<const HeldFolder>(key);
    claim->ownerFile = ownerFileOf(key, run_);
    const QDateTime before = QDateTime::currentDateTimeUtc();
    claim->handle = createOwnerFile(claim->ownerFile, why);
    if (claim->handle == noHandle)
        return nullptr;
#ifdef Q_OS_WIN
    const QDateTime written = QFileInfo(claim->ownerFile).lastModified().toUTC();
#else
    // One look through the handle tells its time and the group new files get.
    QDateTime written;
    struct stat status {};
    if (::fstat(claim->handle, &status) == 0) {
        written = QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, Qt::UTC);
        claim->newFileGroup = status.st_gid;
    }
#endif
    if (written.isValid())
        claim->offsetMs = before.msecsTo(written);
    claims_.insert(key, claim);
    return claim.get();
}

QString RunTemporaries::newTemporaryIn(const QString& folder)
{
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
    return claim(folder).folder;
}

std::optional<quint32> RunTemporaries::newFileGroup(const QString& folder)
{
    return claim(folder).newFileGroup;
}

void removeStaleTemporaries(const QString& folder, const QSet<QString>& keep)
{
    const QDir dir(folder);
    // Matched by hand, not by a name filter: QDir's filters are regular
    // expressions, whose per-thread state must not be left in a worker thread.
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QMap<QString, Owner> owners;  // per run, once
    std::optional<QDateTime> fileSystemNow;
    const auto silentFor = [&](const QFileInfo& entry, qint64 seconds) {
        if (!fileSystemNow)
            fileSystemNow = probeFileSystemNow(folder);
        return entry.lastModified().toUTC().secsTo(*fileSystemNow) > seconds;
    };
    const auto isOld = [&](const QFileInfo& entry) { return silentFor(entry, staleAfterSeconds); };
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.startsWith(temporaryPrefix) || entry.isSymLink() || !entry.isFile())
            continue;
        if (name.endsWith(clockSuffix)) {
            // Another run's clock reading or look at the folder, gone in a
            // moment; one left over by a run killed meanwhile goes when old.
            if (isOld(entry))
                QFile::remove(entry.filePath());
            continue;
        }
        const QString run = runOf(name);
        if (run.isEmpty()) {
            // The older form: no owner to ask, so only age tells.
            if (name.contains(QStringLiteral(".tmp")) && isOld(entry))
                removeTemporary(dir, entry, keep);
            continue;
        }
        if (!owners.contains(run)) {
            const QString ownerFile = ownerFileOf(folder, run);
            owners.insert(run, ownerOf(ownerFile, [&] {
                              // Silent too when it is gone (its run was killed, and someone removed it).
                              const QFileInfo owner(ownerFile);
                              return !owner.exists() || silentFor(owner, ownerSilentAfterSeconds);
                          }));
        }
        Owner owner = owners.value(run);
        if (owner == Owner::Creating)
            owner = isOld(entry) ? Owner::Gone : Owner::Live;
        if (owner == Owner::Gone && !name.endsWith(ownerSuffix))
            removeTemporary(dir, entry, keep);
        else if (owner == Owner::Gone)
            QFile::remove(entry.filePath());
    }
}

}  // namespace zelm::files
