#include "folder_probes.h"

#include "config/native_path.h"
#include "config/windows_api.h"
#include "temporary_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace zelm::files {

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
        return config::win32ErrorText(GetLastError());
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

QDateTime fileSystemNowIn(const QString& folder)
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

}  // namespace zelm::files
