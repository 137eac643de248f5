#include "source_file.h"

#include "config/native_path.h"
#include "config/windows_api.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#endif

namespace zelm::files {
namespace {

const QString notRegular = QStringLiteral("通常のファイルではありません(フォルダー、パイプ、デバイスまたはソケット)");

void say(QString* why, std::optional<FailureCause>* problem, const QString& text, FailureCause kind)
{
    if (why)
        *why = text;
    if (problem)
        *problem = kind;
}

// What tells one version of a file's content from another.
struct FileVersion {
    qint64 size = -1;
    qint64 modifiedNs = 0;                                // since the epoch, as the file system keeps it
    qint64 changedNs = 0;                                 // the last change of its content or attributes
    quint64 identity = 0;                                 // the file's number on its volume
    quint64 device = 0;                                   // its volume (POSIX)
    std::optional<QFileDevice::Permissions> permissions;  // where the system keeps them (not on Windows)
    std::optional<quint32> group;                         // the same
    bool regular = true;                                  // a regular file (Windows tells it apart at the open)
    bool operator==(const FileVersion&) const = default;
};

// A file modified since its run started may be between two writes of a
// program that is writing it: it is looked at again after a pause, unless
// its time stamp shows it has been still for that long already. Files
// written before the run (a folder just copied, say) pay nothing for it.
// Where the system says no program holds the file open for writing (a read
// lease on Linux; on Windows, the open lets no writer in), only a program
// that opens it anew for each write is left, and a short pause serves.
constexpr qint64 settleMs = 50;
// Where nothing says whether a program holds the file open for writing (a
// file server's share, a file of another user), one that writes a piece
// every so often shows only by its time stamp: a file is taken only once it
// has been still for this long. A folder copied just before the run waits
// for it once, at the run's first files; older files pay nothing.
constexpr qint64 stillForMs = 1000;
// How long a share's or FUSE's times, as this PC sees them, may be behind.
constexpr qint64 attributesKeptMs = 1000;
// File systems stamp times from a clock that may lag a few ticks behind.
constexpr qint64 stampLagMs = 100;

#ifdef Q_OS_WIN
qint64 nsOf(LARGE_INTEGER time)
{
    // 100 ns units since 1601.
    return (time.QuadPart - 116444736000000000LL) * 100;
}

FileVersion versionFrom(const BY_HANDLE_FILE_INFORMATION& info, const FILE_BASIC_INFO& basic)
{
    FileVersion version;
    version.size = (static_cast<qint64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    version.modifiedNs = nsOf(basic.LastWriteTime);
    version.changedNs = nsOf(basic.ChangeTime);
    version.identity = (static_cast<quint64>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return version;
}

std::optional<FileVersion> versionOf(QFile& file)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandle(handle, &info) ||
        !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return std::nullopt;
    return versionFrom(info, basic);
}
#else
// The owner's, group's and others' bits of a file's mode, as modeOf() gives them.
QFileDevice::Permissions permissionsOf(mode_t mode)
{
    QFileDevice::Permissions permissions;
    for (const auto& [bit, permission] : {std::pair{mode_t{S_IRUSR}, QFileDevice::ReadOwner},
                                          {S_IWUSR, QFileDevice::WriteOwner},
                                          {S_IXUSR, QFileDevice::ExeOwner},
                                          {S_IRGRP, QFileDevice::ReadGroup},
                                          {S_IWGRP, QFileDevice::WriteGroup},
                                          {S_IXGRP, QFileDevice::ExeGroup},
                                          {S_IROTH, QFileDevice::ReadOther},
                                          {S_IWOTH, QFileDevice::WriteOther},
                                          {S_IXOTH, QFileDevice::ExeOther}}) {
        if (mode & bit)
            permissions |= permission;
    }
    return permissions;
}

#ifndef Q_OS_LINUX
FileVersion versionFrom(const struct stat& status)
{
    FileVersion version;
    version.size = status.st_size;
    version.modifiedNs = static_cast<qint64>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    version.changedNs = static_cast<qint64>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    version.identity = status.st_ino;
    version.device = status.st_dev;
    version.permissions = permissionsOf(status.st_mode);
    version.group = status.st_gid;
    version.regular = S_ISREG(status.st_mode);
    return version;
}
#else
// The fields a FileVersion holds, and not the time of the last read: a
// network file system's client (FUSE's among them) forgets that time after
// every read, and a look that asks for it is then one more trip to the
// server, where the other fields are still known.
constexpr unsigned versionFields =
    STATX_TYPE | STATX_MODE | STATX_GID | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;

FileVersion versionFrom(const struct statx& status)
{
    FileVersion version;
    version.size = static_cast<qint64>(status.stx_size);
    version.modifiedNs = static_cast<qint64>(status.stx_mtime.tv_sec) * 1000000000 + status.stx_mtime.tv_nsec;
    version.changedNs = static_cast<qint64>(status.stx_ctime.tv_sec) * 1000000000 + status.stx_ctime.tv_nsec;
    version.identity = status.stx_ino;
    version.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    version.permissions = permissionsOf(status.stx_mode);
    version.group = status.stx_gid;
    version.regular = S_ISREG(status.stx_mode);
    return version;
}
#endif

// The version through the handle that reads the file, never by its path.
std::optional<FileVersion> versionOf(int fd)
{
#ifdef Q_OS_LINUX
    struct statx status {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, versionFields, &status) != 0 ||
        (status.stx_mask & (STATX_TYPE | STATX_SIZE)) != (STATX_TYPE | STATX_SIZE))
        return std::nullopt;
    return versionFrom(status);
#else
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return versionFrom(status);
#endif
}

std::optional<FileVersion> versionOf(QFile& file)
{
    return versionOf(file.handle());
}
#endif

// Whether the file was modified at `afterMs` from its run's start or later,
// by the file system's clock; a time stamp without a fraction of a second
// (some shares, FAT) is compared by the second.
bool modifiedSince(const FileVersion& version, const SourceReading& reading, qint64 afterMs)
{
    if (reading.runStartedMs == 0)
        return false;
    qint64 startMs = reading.runStartedMs + reading.clockOffsetMs + afterMs;
    if (version.modifiedNs % 1000000000 == 0)
        startMs -= ((startMs % 1000) + 1000) % 1000;
    return version.modifiedNs / 1000000 >= startMs;
}

// Modified since the run started, or just before it (its stamp may lag).
bool modifiedDuringRun(const FileVersion& version, const SourceReading& reading)
{
    return modifiedSince(version, reading, -stampLagMs);
}

// Modified well after the run started: stamps that lag, and a clock offset
// taken from such a stamp, cannot make a file written before it look so.
bool modifiedWellIntoRun(const FileVersion& version, const SourceReading& reading)
{
    return modifiedSince(version, reading, stampLagMs);
}

// How long until the file has been still for `stillMs`, by the file
// system's clock, its stamp allowed to lag (a whole second where stamps have
// no fraction); 0 when it has been already. Never more than `stillMs`,
// whatever the clocks say.
qint64 msUntilStill(const FileVersion& version, const SourceReading& reading, qint64 stillMs, qint64 atLeastLagMs = 0)
{
    const qint64 lagMs = std::max(version.modifiedNs % 1000000000 == 0 ? 1000 : stampLagMs, atLeastLagMs);
    const qint64 fileSystemNowMs = QDateTime::currentMSecsSinceEpoch() + reading.clockOffsetMs;
    const qint64 stillSinceMs = fileSystemNowMs - version.modifiedNs / 1000000 - lagMs;
    return std::clamp<qint64>(stillMs - stillSinceMs, 0, stillMs);
}

// Whether another program holds a source open for writing, as far as this
// system tells.
enum class Writers {
    None,     // nobody: the system says so
    Some,     // somebody holds it open for writing now
    Unknown,  // the system does not say (a file server's share, a file of another user)
};

#ifdef Q_OS_LINUX
// Whether a lease on this file system sees every writer: a local disk's, as
// the type of its file system says, not a file server's or FUSE's (where it
// sees only this PC's programs, if any). Asked once per device and process:
// on a share each question would be a trip to the server.
bool leasesSeeEveryWriter(int fd, quint64 device)
{
    static std::mutex mutex;
    static std::map<quint64, bool> known;
    const std::lock_guard lock(mutex);
    if (const auto found = known.find(device); found != known.end())
        return found->second;
    struct statfs fileSystem {};
    bool local = false;
    if (::fstatfs(fd, &fileSystem) == 0) {
        static constexpr std::array<unsigned long, 16> localTypes = {
            0xEF53,      // ext2, ext3, ext4
            0x01021994,  // tmpfs
            0x858458F6,  // ramfs
            0x58465342,  // XFS
            0x9123683E,  // Btrfs
            0xF2F52010,  // F2FS
            0xCA451A4E,  // bcachefs
            0x2FC12FC1,  // ZFS
            0x3153464A,  // JFS
            0x52654973,  // ReiserFS
            0x794C7630,  // overlayfs
            0x4D44,      // FAT
            0x2011BAB0,  // exFAT
            0x7366746E,  // NTFS (ntfs3)
            0x5346544E,  // NTFS
            0x482B,      // HFS+
        };
        const auto type = static_cast<unsigned long>(fileSystem.f_type) & 0xFFFFFFFFUL;
        local = std::find(localTypes.begin(), localTypes.end(), type) != localTypes.end();
    }
    known.emplace(device, local);
    return local;
}
#endif

Writers writersOf(QFile& file, const FileVersion& version)
{
#if defined(Q_OS_WIN)
    // The open shares the file with readers only: no writer holds it.
    Q_UNUSED(file);
    Q_UNUSED(version);
    return Writers::None;
#elif defined(Q_OS_LINUX)
    // The kernel refuses a read lease while any process has the file open
    // for writing, and gives one only to its owner (or a holder of
    // CAP_LEASE). Held for no longer than these calls. A writer that opens
    // the file meanwhile waits for the release, and the kernel signals the
    // holder: with SIGURG, which is ignored unless handled, instead of
    // SIGIO, which would end the program.
    const int fd = file.handle();
    if (!leasesSeeEveryWriter(fd, version.device))
        return Writers::Unknown;
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0)
        return Writers::Unknown;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return Writers::None;
    }
    return errno == EAGAIN ? Writers::Some : Writers::Unknown;
#else
    Q_UNUSED(file);
    Q_UNUSED(version);
    return Writers::Unknown;
#endif
}

// Opens a file for reading, but only a regular file, never through a link,
// and gives the version the open saw: the look that refuses what is no
// regular file tells its size and times too, so that a reading needs no
// second one. The open itself never waits: a pipe, a device or a socket put
// in a file's place after the listing is opened without blocking, found by
// the opened handle, and refused. On Windows other programs may read the
// file meanwhile but not write it. On failure `why` and `problem` say what
// went wrong.
bool openLooked(QFile& file, QString* why, std::optional<FailureCause>* problem, std::optional<FileVersion>* version)
{
#ifdef Q_OS_WIN
    // Others may read it meanwhile, nobody may write it; a link or junction
    // is opened as itself (and refused), never followed.
    const HANDLE handle =
        CreateFileW(config::win32Path(file.fileName()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const QString reason = config::win32ErrorText(error);
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
            say(why, problem, reason, FailureCause::InUse);
        else if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            say(why, problem, reason, FailureCause::Removed);
        else if (error == ERROR_ACCESS_DENIED)
            say(why, problem, reason, FailureCause::NoPermission);
        else
            say(why, problem, reason, FailureCause::Other);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(handle);
        say(why, problem, notRegular, FailureCause::Other);
        return false;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        CloseHandle(handle);
        say(why, problem, QStringLiteral("リンクです(リンク先は読みません)"), FailureCause::Link);
        return false;
    }
    FILE_BASIC_INFO basic;
    if (version && GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        *version = versionFrom(info, basic);
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        say(why, problem, QStringLiteral("開けません"), FailureCause::Other);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        _close(fd);
        say(why, problem, file.errorString(), FailureCause::Other);
        return false;
    }
    return true;
#else
    // Without O_NONBLOCK, opening a pipe with no writer waits for ever.
    const QByteArray path = QFile::encodeName(file.fileName());
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
        const int error = errno;
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        if (error == ELOOP)
            say(why, problem, QStringLiteral("リンクです(リンク先は読みません)"), FailureCause::Link);
        else if (error == EACCES || error == EPERM)
            say(why, problem, reason, FailureCause::NoPermission);
        else if (error == ENOENT)
            say(why, problem, reason, FailureCause::Removed);
        else if (error == EIO)
            say(why, problem, reason, FailureCause::ReadFailed);
        else if (error == EAGAIN || error == EWOULDBLOCK)  // a mandatory lock
            say(why, problem, reason, FailureCause::InUse);
        else
            say(why, problem, reason, FailureCause::Other);
        return false;
    }
    // The same look as after the read, so that the two compare field by field.
    const std::optional<FileVersion> opened = versionOf(fd);
    if (!opened || !opened->regular) {
        ::close(fd);
        say(why, problem, notRegular, FailureCause::Other);
        return false;
    }
    if (version)
        *version = opened;
    // O_NONBLOCK stays: a regular file reads the same either way, and another
    // call to clear it would be another trip to a file server.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        say(why, problem, file.errorString(), FailureCause::Other);
        return false;
    }
    return true;
#endif
}

// One reading of the whole file: its bytes and the version they are of, or
// nullopt in `bytes` when the file changed while it was read.
struct Reading {
    SourceBytes result;
    bool changed = false;
    bool heldByAWriter = false;  // another program held it open for writing
};

// How long the file took to be written, from its birth to its last change,
// where the system keeps its birth (Linux); nullopt elsewhere. A copy is
// written in one go; a program that writes a piece now and then shows a
// longer span. Asked only where leases tell of writers (a local disk): on
// a share it would be one more trip to the server.
std::optional<qint64> msWrittenOver(QFile& file, const FileVersion& version)
{
#ifdef Q_OS_LINUX
    struct statx status {};
    if (::statx(file.handle(), "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BTIME, &status) != 0 ||
        !(status.stx_mask & STATX_BTIME))
        return std::nullopt;
    const qint64 bornNs = static_cast<qint64>(status.stx_btime.tv_sec) * 1000000000 + status.stx_btime.tv_nsec;
    return (version.modifiedNs - bornNs) / 1000000;
#else
    Q_UNUSED(file);
    Q_UNUSED(version);
    return std::nullopt;
#endif
}

// How long a source read whole, and unchanged meanwhile, is left still
// before it is looked at once more, in case a program is between two writes
// of it; 0: it is taken as read. `writtenOverMs`: msWrittenOver(), where
// no program holds the file open for writing.
qint64 pauseBeforeSecondLook(const FileVersion& version, const SourceReading& reading, Writers writers,
                             std::optional<qint64> writtenOverMs)
{
    if (reading.runStartedMs == 0)
        return 0;
    // Where nothing tells of writers (a share, FUSE), times are as the file
    // system last told them to this PC, which may keep them for a second
    // (smbnetfs does): a file that may have been written within the last
    // seconds is looked at again once they are new, a little over a second
    // after the look that read them.
    if (writers == Writers::Unknown)
        return msUntilStill(version, reading, stillForMs, attributesKeptMs) > 0 ? attributesKeptMs + stampLagMs : 0;
    // A file written since the run began was written while the run looked
    // at it: by a program that opens it anew for each write, perhaps, which
    // no lease sees. One written just before it (a folder just copied) is
    // most likely complete: a short pause serves.
    if (modifiedWellIntoRun(version, reading))
        return msUntilStill(version, reading, stillForMs);
    // Written over longer than the short pause and changed within the last
    // second: perhaps by a program that opens it anew for each piece, which
    // no lease sees, and that pauses longer than that between two pieces.
    // It is taken once still for a second. A copy made just before the run,
    // written in one go, pays the short pause alone.
    if (writtenOverMs && *writtenOverMs > settleMs)
        if (const qint64 ms = msUntilStill(version, reading, stillForMs); ms > 0)
            return ms;
    return modifiedDuringRun(version, reading) && msUntilStill(version, reading, settleMs) > 0 ? settleMs : 0;
}

Reading readOnce(const QString& path, qint64 maxBytes, const SourceReading& reading)
{
    Reading attempt;
    SourceBytes& result = attempt.result;
    QFile file(path);
    std::optional<FileVersion> before;
    if (!openLooked(file, &result.why, &result.problem, &before))
        return attempt;
    if (!before) {
        result.problem = FailureCause::Other;
        result.why = QStringLiteral("サイズがわかりません");
        return attempt;
    }
    if (before->size > maxBytes) {
        result.problem = FailureCause::TooLarge;
        result.why = QStringLiteral("大きすぎます");
        if (reading.prefixIfTooLarge > 0) {
            QByteArray prefix = file.read(reading.prefixIfTooLarge);
            if (file.error() == QFileDevice::NoError)
                result.prefix = std::move(prefix);
        }
        return attempt;
    }
    constexpr qint64 piece = 4 * 1024 * 1024;
    // One byte more than the size read, so that the end shows without growing
    // the buffer (a file that grows meanwhile grows it).
    QByteArray bytes(before->size + 1, Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        if (reading.stop.requested()) {
            result.stopped = true;
            result.why = QStringLiteral("中止しました");
            return attempt;
        }
        if (got == bytes.size()) {
            // The file may have grown since its size was read.
            if (bytes.size() >= maxBytes + 1)
                break;
            bytes.resize(std::min<qint64>(maxBytes + 1, bytes.size() + piece));
        }
        const qint64 wanted = std::min<qint64>(piece, bytes.size() - got);
        const qint64 n = file.read(bytes.data() + got, wanted);
        if (n < 0) {
            result.problem = FailureCause::ReadFailed;
            result.why = file.errorString();
            return attempt;
        }
        if (n == 0)
            break;
        got += n;
        // A read stops short of what it was asked only at the end (or at an
        // error, which the next read says): at the size the open saw, that is
        // the end, without one more read to hear it again.
        if (n < wanted && got == before->size)
            break;
    }
    auto after = versionOf(file);
    if (after && after == before && got == before->size && reading.runStartedMs != 0) {
        const Writers writers = writersOf(file, *after);
        if (writers == Writers::Some) {
            attempt.changed = true;
            attempt.heldByAWriter = true;
            return attempt;
        }
        const auto writtenOverMs = writers == Writers::None ? msWrittenOver(file, *after) : std::nullopt;
        if (const qint64 pauseMs = pauseBeforeSecondLook(*after, reading, writers, writtenOverMs); pauseMs > 0) {
            // A writer may be between two writes: a moment later it has written again.
            QThread::msleep(static_cast<unsigned long>(pauseMs));
            after = versionOf(file);
            if (after == before && QFileInfo(path).size() != before->size)
                after.reset();  // replaced under its name meanwhile
        }
    }
    if (!after || after != before || got != before->size) {
        attempt.changed = true;
        return attempt;
    }
    if (got > maxBytes) {
        // It grew past the size taken while it was read: its start is in hand.
        result.problem = FailureCause::TooLarge;
        result.why = QStringLiteral("大きすぎます");
        if (reading.prefixIfTooLarge > 0)
            result.prefix = bytes.left(reading.prefixIfTooLarge);
        return attempt;
    }
    bytes.truncate(got);
    result.bytes = std::move(bytes);
    result.permissions = {before->permissions, before->group};
    return attempt;
}

}  // namespace

SourceBytes readSource(const QString& path, qint64 maxBytes, const SourceReading& reading)
{
    bool heldByAWriter = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (heldByAWriter)
            QThread::msleep(static_cast<unsigned long>(settleMs));  // the writer may be closing it
        Reading once = readOnce(path, maxBytes, reading);
        if (!once.changed)
            return std::move(once.result);
        heldByAWriter = once.heldByAWriter;
    }
    SourceBytes changing;
    changing.problem = FailureCause::Changing;
    changing.why = heldByAWriter ? QStringLiteral("他のプログラムが書き込み用に開いています(書き込み中です)")
                                 : QStringLiteral("読み込み中に2度変わりました(書き込み中です)");
    return changing;
}

}  // namespace zelm::files
