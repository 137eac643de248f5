#include "file_saver.h"

#include "file_placement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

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
    // Staged beside the name itself, and renamed onto it: a link of that name
    // is replaced, never followed to write where it points.
    const bool link = isLink(path);
    const QFileInfo existing(path);
    if (!link && existing.isDir())
        throw SaveError(failureText("create", path, QStringLiteral("同じ名前のフォルダーがあります")));
    if (!link && existing.exists() && !existing.isWritable())
        throw SaveError(failureText("save", path, QStringLiteral("書き込みが禁止されています")));
    // Made readable by its owner only until it has what it is given: the
    // permissions of the file it replaces, or the owner's alone when asked;
    // a new file (or one in place of a link) gets the umask's.
    const bool replacingFile = !link && existing.exists();
    const bool ownerOnlyAtFirst = access == Access::OwnerOnly || replacingFile;
    const QString folder = existing.absolutePath();
    QFile file;
    for (int attempt = 0; attempt < 10 && !file.isOpen(); ++attempt) {
        file.setFileName(folder + QStringLiteral("/.") + existing.fileName() + u'-' +
                         QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".tmp"));
        if (!createNewFile(file, ownerOnlyAtFirst) && !QFileInfo::exists(file.fileName()))
            break;  // not a name taken: the folder refuses new files
    }
    if (!file.isOpen())
        throw SaveError(failureText("create", path, file.errorString()));
    const QString temporary = file.fileName();
    try {
        if (access == Access::OwnerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw SaveError(failureText("restrict access to", path, file.errorString()));
        if (access == Access::Default && replacingFile && !file.setPermissions(existing.permissions()))
            throw SaveError(failureText("save", path, file.errorString()));
        writeAll(file, path, bytes);
        if (!file.flush())
            throw SaveError(failureText("write", path, file.errorString()));
        syncOpenFile(file, path);
        file.close();
        placeReplacing(temporary, path);
    } catch (...) {
        file.close();
        QFile::remove(temporary);
        throw;
    }
}

}  // namespace zelm::config
