#include "conf_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

void writeBytes(const QString& filePath, const QByteArray& bytes)
{
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ConfigError("cannot write " + filePath.toStdString() + ": " + file.errorString().toStdString());
}

}  // namespace

ConfFolder::ConfFolder(QString folder, text::TextFormat format) : folder_(std::move(folder)), format_(std::move(format)) {}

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
    writeBytes(path(fileName), text::encode(text::withLineEnds(text, format_.lineEnd), format_.encoding));
}

QString ConfFolder::loadOrCreateKey(const QDateTime& now) const
{
    try {
        const QString text = readWholeText(keyFile);
        const qsizetype lineEnd = text.indexOf(u'\n');
        return lineEnd < 0 ? text : text.left(lineEnd + 1);
    } catch (const ConfigError&) {
        // Missing or unreadable: a new key from the local time, stored as 14 digits.
    }
    const QString key = now.toString(QStringLiteral("yyyyMMddHHmmss"));
    writeBytes(path(keyFile), text::encode(key, format_.encoding));
    return key;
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
