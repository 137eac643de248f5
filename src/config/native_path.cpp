/*
 * Puts paths and error codes into the forms Win32 calls and failure messages take; empty outside
 * Windows.
 */
#include "native_path.h"

#include "windows_api.h"

#include <QDir>
#include <QFileInfo>

namespace zelm::config {

#ifdef Q_OS_WIN
std::wstring win32Path(const QString& path)
{
    // The prefix turns off Windows' own path parsing, so the path must already be absolute, with
    // backslashes and no dot segments.
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.startsWith(QStringLiteral("\\\\?\\")))
        return native.toStdWString();
    // \\server\share becomes \\?\UNC\server\share: mid(2) drops the two leading backslashes.
    if (native.startsWith(QStringLiteral("\\\\")))
        return (QStringLiteral("\\\\?\\UNC\\") + native.mid(2)).toStdWString();
    return (QStringLiteral("\\\\?\\") + native).toStdWString();
}

QString win32ErrorText(unsigned long error)
{
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = length ? QString::fromWCharArray(text, static_cast<qsizetype>(length)).trimmed()
                             : QStringLiteral("Windows error %1").arg(error);
    // FormatMessageW allocated the text; on failure the pointer is still null, which LocalFree()
    // accepts.
    LocalFree(text);
    return message;
}
#endif

}  // namespace zelm::config
