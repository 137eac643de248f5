/*
 * Replaces a file's content through QSaveFile and builds the Japanese failure texts. save() opens
 * a temporary file, narrows its permissions when asked, passes the bytes to writeAll(), then
 * flushes and commits. writeAll() feeds the device through the virtual writeChunk() until nothing
 * is left.
 */
#include "file_saver.h"

#include <QDir>
#include <QSaveFile>

namespace zelm::config {

namespace {

// What could not be done to the file %1, in the user's words.
QString operationText(const char* operation)
{
    const QLatin1String op(operation);
    if (op == QLatin1String("create"))
        return QStringLiteral("%1 を作成できません");
    if (op == QLatin1String("write"))
        return QStringLiteral("%1 に書き込めません");
    if (op == QLatin1String("save"))
        return QStringLiteral("%1 を保存できません");
    // placeNoReplace() passes the first key, the output writer the second; both give one text.
    if (op == QLatin1String("name") || op == QLatin1String("name the output"))
        return QStringLiteral("%1 という名前を付けられません");
    if (op == QLatin1String("sync"))
        return QStringLiteral("%1 をディスクに書き込めません");
    if (op == QLatin1String("restrict access to"))
        return QStringLiteral("%1 のアクセス権を制限できません");
    if (op == QLatin1String("keep the unreadable key file"))
        return QStringLiteral("読み込めない鍵ファイル %1 を残せません");
    // An unlisted key is no error: it falls through to this vaguer text.
    return QStringLiteral("%1 を処理できません");
}

}  // namespace

std::string failureText(const char* operation, const QString& path, const QString& reason)
{
    // A device that refused data without saying why reports "Unknown error".
    const QString why = reason.isEmpty() || reason == QLatin1String("Unknown error")
                            ? QStringLiteral("ディスクがデータを受け付けませんでした(空きがないか故障しています)")
                            : reason;
    // The reason is appended after arg(), so a %1 inside it stays as it is.
    return (operationText(operation).arg(QDir::toNativeSeparators(path)) + QStringLiteral(": ") + why).toStdString();
}

qint64 FileSaver::writeChunk(QIODevice& device, const char* data, qint64 size)
{
    return device.write(data, size);
}

void FileSaver::writeAll(QIODevice& device, const QString& path, QByteArrayView bytes)
{
    const char* data = bytes.data();
    qint64 left = bytes.size();
    // A device may take less than offered: if it takes 4 of 10 bytes, data moves on by 4 and 6 are
    // left. Empty input writes nothing.
    while (left > 0) {
        const qint64 written = writeChunk(device, data, left);
        // Zero counts as a failure too, or the loop might never end.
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
    // Done before any byte is written, so the content never sits in the temporary file under wider
    // permissions.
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
        // Read before cancelWriting(), which sets an error of its own.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw SaveError(failureText("write", path, reason));
    }
    if (!file.commit())
        throw SaveError(failureText("save", path, file.errorString()));
}

}  // namespace zelm::config
