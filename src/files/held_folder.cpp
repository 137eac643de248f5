#include "held_folder.h"

#include "config/native_path.h"
#include "config/windows_api.h"

#include <QFile>

#include <string>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace zelm::files {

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

}  // namespace zelm::files
