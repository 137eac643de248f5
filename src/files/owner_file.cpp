#include "owner_file.h"

#include "config/native_path.h"
#include "config/windows_api.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <thread>
#include <utility>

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

Failure unwritable(const QString& reason)
{
    return {.cause = FailureCause::FolderUnwritable, .detail = reason};
}

// Removes a closed owner file. Another run's sweep may hold it open for a
// moment to try its lock, and a file server refuses to delete a file another
// client has open: tried again for a little while, so that an ended run
// leaves no owner file that looks alive to the others.
void removeOwnerFile(const HeldFolder& folder, const QString& name)
{
    using namespace std::chrono_literals;
    for (int attempt = 0; !folder.remove(name) && attempt < 10; ++attempt)
        std::this_thread::sleep_for(20ms);
}

#ifdef Q_OS_WIN
HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}
#else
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
#endif

}  // namespace

OwnerFile::OwnerFile(std::shared_ptr<const HeldFolder> folder, const QString& path, std::intptr_t handle)
    : folder_(std::move(folder)), name_(QFileInfo(path).fileName()), handle_(handle)
{}

OwnerFile::OwnerFile(OwnerFile&& other) noexcept
    : folder_(std::move(other.folder_)), name_(std::move(other.name_)), handle_(std::exchange(other.handle_, -1)),
      written_(std::move(other.written_)), newFileGroup_(other.newFileGroup_)
{}

#ifdef Q_OS_WIN
// Created and held in one call: open without delete sharing, which a file
// server refuses to delete for any other client while the handle is open.
Result<OwnerFile> OwnerFile::create(std::shared_ptr<const HeldFolder> folder, const QString& path)
{
    const HANDLE handle =
        CreateFileW(config::win32Path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return unwritable(config::win32ErrorText(GetLastError()));
    DWORD written = 0;
    WriteFile(handle, "zelm", 4, &written, nullptr);  // its time is the file system's now
    OwnerFile owner(std::move(folder), path, reinterpret_cast<std::intptr_t>(handle));
    owner.written_ = QFileInfo(path).lastModified().toUTC();
    return owner;
}

OwnerFile::~OwnerFile()
{
    if (handle_ == -1)
        return;
    CloseHandle(handleOf(handle_));
    removeOwnerFile(*folder_, name_);
}

// Rewrites the content in place: the file server stamps the write with its
// own time, and the flush sends it there at once.
void OwnerFile::renew() const
{
    OVERLAPPED start{};
    DWORD written = 0;
    WriteFile(handleOf(handle_), "zelm", 4, &written, &start);
    FlushFileBuffers(handleOf(handle_));
}

bool OwnerFile::syncFileSystem() const
{
    return false;  // no sync of a whole file system: each output is flushed through its own handle
}

// A held owner file cannot be deleted; one that can, and that nobody has
// renewed for long, was its killed run's.
OwnerState ownerStateOf(const QString& path, const std::function<bool()>& silentForLong)
{
    if (!silentForLong())
        return OwnerState::Live;
    if (DeleteFileW(config::win32Path(path).c_str()))
        return OwnerState::Gone;
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
        return OwnerState::Gone;
    return OwnerState::Live;  // a sharing violation, or a file we may not delete: leave it
}
#else
Result<OwnerFile> OwnerFile::create(std::shared_ptr<const HeldFolder> folder, const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return unwritable(QString::fromLocal8Bit(std::strerror(errno)));
    // A file system without locks still gets its owner files; age tells there.
    lockExclusively(fd);
    // Written once locked: an empty owner file is one in the making.
    if (::write(fd, "zelm", 4) != 4) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        ::unlink(native.constData());
        return unwritable(why);
    }
    OwnerFile owner(std::move(folder), path, fd);
    // One look through the handle tells its time and the group new files get.
    struct stat status {};
    if (::fstat(fd, &status) == 0) {
        owner.written_ = QDateTime::fromMSecsSinceEpoch(
            static_cast<qint64>(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, Qt::UTC);
        owner.newFileGroup_ = status.st_gid;
    }
    return owner;
}

OwnerFile::~OwnerFile()
{
    if (handle_ == -1)
        return;
    // Closed first: a file server refuses to delete a file that is open.
    ::close(static_cast<int>(handle_));
    removeOwnerFile(*folder_, name_);
}

// Rewrites the content in place: the file server stamps the write with its
// own time, and the sync sends it there at once.
void OwnerFile::renew() const
{
    const int fd = static_cast<int>(handle_);
    if (::pwrite(fd, "zelm", 4, 0) == 4)
        ::fdatasync(fd);
}

bool OwnerFile::syncFileSystem() const
{
#ifdef Q_OS_LINUX
    return ::syncfs(static_cast<int>(handle_)) == 0;
#else
    return false;
#endif
}

// A lock held here is a live run of this PC. A file nobody here holds (or a
// file system without locks) is a killed run's only once nobody has renewed
// it for long: its run may be working on another PC.
OwnerState ownerStateOf(const QString& path, const std::function<bool()>& silentForLong)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? OwnerState::Gone : OwnerState::Live;  // another user's, say: leave it
    if (!lockExclusively(fd) && (errno == EAGAIN || errno == EACCES || errno == EWOULDBLOCK)) {
        ::close(fd);
        return OwnerState::Live;
    }
    if (::lseek(fd, 0, SEEK_END) == 0) {
        ::close(fd);
        return OwnerState::Creating;
    }
    ::close(fd);
    if (!silentForLong())
        return OwnerState::Live;
    ::unlink(native.constData());
    return OwnerState::Gone;
}
#endif

}  // namespace zelm::files
