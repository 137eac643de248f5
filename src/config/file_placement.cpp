#include "file_placement.h"

#include "file_saver.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#elif defined(Q_OS_LINUX)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#endif

namespace zelm::config {
namespace {

[[noreturn]] void fail(const QString& to, const QString& reason)
{
    throw std::runtime_error(failureText("name", to, reason));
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
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return Placement::Placed;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return Placement::NameTaken;
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
        return Placement::NoReplaceUnsupported;
    fail(to, QString::fromStdString(std::system_category().message(static_cast<int>(error))));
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

}  // namespace zelm::config
