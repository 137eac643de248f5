#include "conf_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelm::config {
namespace {

const QString keyFile = QStringLiteral("tt.hed");
const QString initialFolderFile = QStringLiteral("dpath.hed");
const QString geFile = QStringLiteral("sys.hed");
const QString resultLogFile = QStringLiteral("result.hed");
const QString geOn = QStringLiteral("ge:true");
const QString geOff = QStringLiteral("ge:false");

// Configuration files are small; anything larger is not one of ours.
constexpr qint64 maxConfigFileSize = 16 * 1024 * 1024;

QByteArray readBytes(const QString& filePath)
{
    QFile file(filePath);
    if (QFileInfo(filePath).isDir() || !file.open(QIODevice::ReadOnly))
        throw ConfigError("cannot open " + filePath.toStdString() + ": " + file.errorString().toStdString());
    if (file.size() > maxConfigFileSize)
        throw ConfigError(filePath.toStdString() + " is too large");
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ConfigError("cannot read " + filePath.toStdString() + ": " + file.errorString().toStdString());
    return bytes;
}

}  // namespace

ConfFolder::ConfFolder(QString folder, text::TextFormat format, std::shared_ptr<FileSaver> saver)
    : folder_(std::move(folder)), format_(std::move(format)), saver_(std::move(saver))
{
}

void ConfFolder::writeBytes(const QString& fileName, const QByteArray& bytes, FileSaver::Access access) const
{
    try {
        saver_->save(path(fileName), bytes, access);
    } catch (const SaveError& error) {
        throw ConfigError(error.what());
    }
}

QString ConfFolder::path(const QString& fileName) const
{
    return folder_ + u'/' + fileName;
}

bool ConfFolder::exists() const
{
    return QFileInfo(folder_).isDir();
}

QString ConfFolder::readWholeText(const QString& fileName) const
{
    const QString filePath = path(fileName);
    const auto text = text::decodeStrict(readBytes(filePath), format_.encoding);
    if (!text)
        throw ConfigError(filePath.toStdString() + " is not readable text");
    return text::normalizeLineEnds(*text);
}

void ConfFolder::writeWholeText(const QString& fileName, const QString& text) const
{
    writeBytes(fileName, text::encode(text::withLineEnds(text, format_.lineEnd), format_.encoding), FileSaver::Access::Default);
}

std::optional<QString> ConfFolder::readKeyText() const
{
    try {
        QByteArray bytes = readBytes(path(keyFile));
        // Some editors save a byte-order mark; it is no part of the key.
        if (text::startsWithUtf8Bom(bytes))
            bytes.remove(0, 3);
        const auto text = text::decodeStrict(bytes, format_.encoding);
        if (!text)
            return std::nullopt;
        const QString normalized = text::normalizeLineEnds(*text);
        const qsizetype lineEnd = normalized.indexOf(u'\n');
        return lineEnd < 0 ? normalized : normalized.left(lineEnd + 1);
    } catch (const ConfigError&) {
        return std::nullopt;
    }
}

// Moves a key file that cannot be read aside under a name of its own, never
// over another file: files encrypted under it may still need it.
QString ConfFolder::keepUnreadableKey(const QDateTime& now) const
{
    const QString stamped = path(keyFile) + QStringLiteral(".unreadable-") + now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString keptAs = attempt == 1 ? stamped : stamped + QStringLiteral("-%1").arg(attempt);
        if (QFileInfo::exists(keptAs) || QFileInfo(keptAs).isSymLink())
            continue;
        QFile old(path(keyFile));
        if (old.rename(keptAs))
            return keptAs;
        throw ConfigError(failureText("keep the unreadable key file", path(keyFile), old.errorString()));
    }
    throw ConfigError("cannot keep the unreadable key file " + path(keyFile).toStdString() + ": no free name");
}

LoadedKey ConfFolder::loadOrCreateKey(const QDateTime& now) const
{
    if (auto key = readKeyText())
        return {*key, QString()};
    LoadedKey loaded;
    const QFileInfo existing(path(keyFile));
    if (existing.exists() || existing.isSymLink())
        loaded.unreadableKeptAs = keepUnreadableKey(now);
    loaded.text = now.toString(QStringLiteral("yyyyMMddHHmmss"));
    writeBytes(keyFile, text::encode(loaded.text, format_.encoding), FileSaver::Access::OwnerOnly);
    // Only a key that reads back as written may encrypt anything.
    if (readKeyText() != loaded.text)
        throw ConfigError("the new key file " + path(keyFile).toStdString() + " does not read back as written");
    return loaded;
}

void ConfFolder::storeInitialFolder(const QString& folderPath) const
{
    writeWholeText(initialFolderFile, folderPath);
}

std::optional<QString> ConfFolder::readInitialFolder() const
{
    try {
        const QString text = readWholeText(initialFolderFile);
        return text.section(u'\n', 0, 0);
    } catch (const ConfigError&) {
        return std::nullopt;
    }
}

bool ConfFolder::readGeSetting() const
{
    return readWholeText(geFile).contains(geOn);
}

void ConfFolder::turnGe(const QString& wanted, const QString& other) const
{
    QString text = readWholeText(geFile);
    if (text.contains(wanted) || !text.contains(other))
        return;
    text.replace(other, wanted);
    writeWholeText(geFile, text);
}

void ConfFolder::turnGeOn() const
{
    turnGe(geOn, geOff);
}

void ConfFolder::turnGeOff() const
{
    turnGe(geOff, geOn);
}

void ConfFolder::writeResultLog(const QList<ResultLogEntry>& entries) const
{
    QString text;
    for (const auto& entry : entries)
        text += entry.fileName + u'\n' + entry.message + QStringLiteral("\n\n");
    writeWholeText(resultLogFile, text);
}

QString ConfFolder::readResultLog() const
{
    const QString filePath = path(resultLogFile);
    const QByteArray bytes = readBytes(filePath);
    // Shown as it is: a byte the encoding cannot read is replaced, not refused.
    if (auto text = text::decodeStrict(bytes, format_.encoding))
        return text::normalizeLineEnds(*text);
    return text::normalizeLineEnds(QString::fromLocal8Bit(bytes));
}

QByteArray ConfFolder::readHelpBytes(const QString& fileName) const
{
    return readBytes(path(fileName));
}

}  // namespace zelm::config
