#include "file_saver.h"

#include <QSaveFile>

namespace zelm::config {

std::string failureText(const char* operation, const QString& path, const QString& reason)
{
    // A device that refused data without saying why reports "Unknown error".
    const QString why = reason.isEmpty() || reason == QLatin1String("Unknown error")
                            ? QStringLiteral("the device did not take the data (disk full or failing)")
                            : reason;
    return QStringLiteral("cannot %1 %2: %3").arg(QLatin1String(operation), path, why).toStdString();
}

qint64 FileSaver::writeChunk(QIODevice& device, const char* data, qint64 size)
{
    return device.write(data, size);
}

void FileSaver::writeAll(QIODevice& device, const QString& path, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qint64 left = bytes.size();
    while (left > 0) {
        const qint64 written = writeChunk(device, data, left);
        if (written <= 0)
            throw SaveError(failureText("write", path, device.errorString()));
        data += written;
        left -= written;
    }
}

void FileSaver::save(const QString& path, QByteArrayView bytes, Access access)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw SaveError(failureText("create", path, file.errorString()));
    if (access == Access::OwnerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        throw SaveError(failureText("restrict access to", path, file.errorString()));
    }
    try {
        writeAll(file, path, bytes);
    } catch (...) {
        file.cancelWriting();
        throw;
    }
    // QSaveFile::commit() does not notice a failure of its own final flush, so
    // the buffer is flushed, and checked, first. commit() then syncs and renames.
    if (!file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw SaveError(failureText("write", path, reason));
    }
    if (!file.commit())
        throw SaveError(failureText("save", path, file.errorString()));
}

}  // namespace zelm::config
