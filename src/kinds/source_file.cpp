#include "source_file.h"

#include <QFileInfo>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <io.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelm::kinds {
namespace {

const QString notRegular = QStringLiteral("not a regular file (a folder, pipe, device or socket)");

void say(QString* why, const QString& text)
{
    if (why)
        *why = text;
}

}  // namespace

bool openSource(QFile& file, QString* why)
{
#ifdef Q_OS_WIN
    // A folder does not open as a file here, and Windows has no pipes or
    // devices among a folder's entries; the handle's type tells the rest.
    if (!file.open(QIODevice::ReadOnly)) {
        say(why, file.errorString());
        return false;
    }
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        file.close();
        say(why, notRegular);
        return false;
    }
    return true;
#else
    // Without O_NONBLOCK, opening a pipe with no writer waits for ever.
    const QByteArray path = QFile::encodeName(file.fileName());
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        say(why, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        say(why, notRegular);
        return false;
    }
    // A regular file reads the same either way; blocking reads are the plain kind.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        say(why, file.errorString());
        return false;
    }
    return true;
#endif
}

SourceBytes readSource(const QString& path, qint64 maxBytes, const StopCheck& stop)
{
    SourceBytes result;
    QFile file(path);
    if (!openSource(file, &result.why))
        return result;
    if (file.size() > maxBytes) {
        result.tooLarge = true;
        result.why = QStringLiteral("too large");
        return result;
    }
    constexpr qint64 piece = 4 * 1024 * 1024;
    // One byte more than the size read, so that the end shows without growing
    // the buffer (a file that grows meanwhile grows it).
    QByteArray bytes(file.size() + 1, Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        stop();
        if (got == bytes.size()) {
            // The file may have grown since its size was read.
            if (bytes.size() >= maxBytes + 1)
                break;
            bytes.resize(std::min<qint64>(maxBytes + 1, bytes.size() + piece));
        }
        const qint64 n = file.read(bytes.data() + got, std::min<qint64>(piece, bytes.size() - got));
        if (n < 0) {
            result.why = file.errorString();
            return result;
        }
        if (n == 0)
            break;
        got += n;
    }
    if (got > maxBytes) {
        result.tooLarge = true;
        result.why = QStringLiteral("too large");
        return result;
    }
    bytes.truncate(got);
    result.bytes = std::move(bytes);
    return result;
}

std::optional<QByteArray> readSourcePrefix(const QString& path, qint64 maxBytes)
{
    QFile file(path);
    if (!openSource(file))
        return std::nullopt;
    QByteArray bytes = file.read(maxBytes);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

}  // namespace zelm::kinds
