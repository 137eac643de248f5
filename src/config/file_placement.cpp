#include "file_placement.h"

#include "file_saver.h"
#include "native_path.h"
#include "windows_api.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <cerrno>
#include <cstring>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif
#endif

namespace zelm::config {
namespace {

[[noreturn]] void fail(const QString& to, const QString& reason)
{
    throw SaveError(failureText("name", to, reason));
}

#ifndef Q_OS_WIN
Placement placeByHardLink(const QString& from, const QString& to)
{
    // A hard link never replaces its target; the old name then goes.
    const auto native = [](const QString& path) {
        return std::filesystem::path(QFile::encodeName(path).toStdString());
    };
    std::error_code error;
    std::filesystem::create_hard_link(native(from), native(to), error);
    if (!error) {
        std::filesystem::remove(native(from), error);
        return Placement::Placed;
    }
    if (error == std::errc::file_exists)
        return Placement::NameTaken;
    if (error == std::errc::operation_not_permitted || error == std::errc::operation_not_supported ||
        error == std::errc::function_not_supported || error == std::errc::too_many_links)
        return Placement::NoReplaceUnsupported;
    fail(to, QString::fromStdString(error.message()));
}
#endif

}  // namespace

Placement placeNoReplace(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing target.
    const std::wstring source = win32Path(from);
    const std::wstring target = win32Path(to);
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return Placement::Placed;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return Placement::NameTaken;
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
        return Placement::NoReplaceUnsupported;
    fail(to, win32ErrorText(error));
#else
#if defined(Q_OS_LINUX) && defined(RENAME_NOREPLACE)
    // One call, atomic, and it works where hard links do not (FAT, exFAT).
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return Placement::Placed;
    if (errno == EEXIST)
        return Placement::NameTaken;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        fail(to, QString::fromLocal8Bit(std::strerror(errno)));
        // The kernel or the file system has no such rename: try a hard link.
#endif
    return placeByHardLink(from, to);
#endif
}

void placeReplacing(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    // A move onto an existing name replaces that entry: a symbolic link
    // itself, not its target; a junction, as any folder, is refused.
    const std::wstring source = win32Path(from);
    const std::wstring target = win32Path(to);
    if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(to, win32ErrorText(GetLastError()));
#else
    // rename() replaces the entry of its target name and never follows a link there.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        fail(to, QString::fromLocal8Bit(std::strerror(errno)));
#endif
}

bool isLink(const QString& path)
{
    const QFileInfo info(path);
    return info.isSymbolicLink() || info.isJunction();
}

bool createNewFile(QFile& file, bool ownerOnly)
{
    constexpr auto mode = QIODevice::WriteOnly | QIODevice::NewOnly;
#ifdef Q_OS_WIN
    // Permissions given here would become an explicit access list in place of
    // the folder's inherited one.
    Q_UNUSED(ownerOnly);
    return file.open(mode);
#else
    return ownerOnly ? file.open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner) : file.open(mode);
#endif
}

void syncOpenFile(QFile& file, const QString& path)
{
#ifdef Q_OS_WIN
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (!FlushFileBuffers(handle))
        throw SaveError(failureText("sync", path, QStringLiteral("ディスクがデータを受け付けませんでした")));
#else
    if (::fsync(file.handle()) != 0)
        throw SaveError(failureText("sync", path, QString::fromLocal8Bit(std::strerror(errno))));
#endif
}

namespace {

// Flushes one file's data to its disk.
void flushFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw SaveError(failureText("sync", path, file.errorString()));
    syncOpenFile(file, path);
}

}  // namespace

void makeDurable(const QStringList& files)
{
#if defined(Q_OS_LINUX)
    // One sync of each folder's file system: its journal commits once for all
    // the files in it. A folder whose sync fails has its files flushed one by one.
    QMap<QString, QStringList> byFolder;
    for (const QString& file : files)
        byFolder[QFileInfo(file).absolutePath()].append(file);
    for (const QStringList& inFolder : std::as_const(byFolder)) {
        QFile anchor(inFolder.front());
        if (anchor.open(QIODevice::ReadOnly) && ::syncfs(anchor.handle()) == 0)
            continue;
        for (const QString& file : inFolder)
            flushFile(file);
    }
#else
    for (const QString& file : files)
        flushFile(file);
#endif
}

}  // namespace zelm::config
