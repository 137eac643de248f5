#include "conf_folder.h"

#include "file_placement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace zelm::config {
namespace {

const QString keyFile = QStringLiteral("tt.hed");
const QString keptKeyPrefix = QStringLiteral("tt.hed.unreadable-");
// The form of the key file whose notice the user has had (see LoadedKey::form).
const QString keyFormToldFile = QStringLiteral("tt.hed.form-told");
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
        throw ConfigError(ConfigCause::Unreadable, QDir::toNativeSeparators(filePath).toStdString() +
                                                       " を開けません: " + file.errorString().toStdString());
    if (file.size() > maxConfigFileSize)
        throw ConfigError(ConfigCause::TooLarge,
                          QDir::toNativeSeparators(filePath).toStdString() + " は設定ファイルとしては大きすぎます");
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ConfigError(ConfigCause::Unreadable, QDir::toNativeSeparators(filePath).toStdString() +
                                                       " を読めません: " + file.errorString().toStdString());
    return bytes;
}

// The first line of a text, with its line end as LF (a CR LF reads as one).
QString firstLine(const QString& text)
{
    const QString normalized = text::normalizeLineEnds(text);
    const qsizetype lineEnd = normalized.indexOf(u'\n');
    return lineEnd < 0 ? normalized : normalized.left(lineEnd + 1);
}

// The 14 ASCII digits of a key, with nothing but white space around them.
std::optional<QString> keyDigits(const QString& line)
{
    const QString digits = line.trimmed();
    if (digits.size() != 14 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return digits;
}

// What a key file's text holds besides the 14 digits of its first line.
KeyFileExtras extrasAround(const QString& text, const QString& digits)
{
    const QString normalized = text::normalizeLineEnds(text);
    const qsizetype lineEnd = normalized.indexOf(u'\n');
    const QString rest = lineEnd < 0 ? QString() : normalized.mid(lineEnd + 1);
    KeyFileExtras extras;
    extras.lineEnd = lineEnd >= 0;
    extras.moreLines = !rest.trimmed().isEmpty();
    // Lines after the digits' that hold only white space are told as such.
    const bool spacesAfter =
        !extras.moreLines && std::any_of(rest.begin(), rest.end(), [](QChar c) { return c != u'\n' && c.isSpace(); });
    extras.spaces = normalized.left(lineEnd < 0 ? normalized.size() : lineEnd) != digits || spacesAfter;
    return extras;
}

// A key file's bytes with every ASCII digit masked: its form without its key.
QByteArray maskedDigits(QByteArray bytes)
{
    std::replace_if(
        bytes.begin(), bytes.end(), [](char c) { return c >= '0' && c <= '9'; }, '#');
    return bytes;
}

}  // namespace

QString findConfFolder(const QString& programFolder)
{
    const QString here = QStringLiteral("conf");
    if (QFileInfo(here).isDir() || programFolder.isEmpty())
        return here;
    const QString besideProgram = QDir(programFolder).filePath(here);
    return QFileInfo(besideProgram).isDir() ? besideProgram : here;
}

ConfFolder::ConfFolder(QString folder, text::TextFormat format, std::shared_ptr<FileSaver> saver)
    : folder_(std::move(folder)), format_(std::move(format)), saver_(std::move(saver))
{}

void ConfFolder::writeBytes(const QString& fileName, const QByteArray& bytes, FileSaver::Access access) const
{
    try {
        saver_->save(path(fileName), bytes, access);
    } catch (const SaveError& error) {
        throw ConfigError(ConfigCause::NotSaved, error.what());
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

QString ConfFolder::keyPath() const
{
    return path(keyFile);
}

QString ConfFolder::initialFolderPath() const
{
    return path(initialFolderFile);
}

QString ConfFolder::geSettingPath() const
{
    return path(geFile);
}

QString ConfFolder::resultLogPath() const
{
    return path(resultLogFile);
}

QString ConfFolder::iconPath() const
{
    return path(QStringLiteral("favicon.ico"));
}

QString ConfFolder::helpTextPath(HelpText help) const
{
    switch (help) {
    case HelpText::Manual: return path(QStringLiteral("readme.txt"));
    case HelpText::EditorNotes: break;
    }
    return path(QStringLiteral("texteditor.txt"));
}

std::optional<ConfFolder::StoredText> ConfFolder::decodeStored(const QByteArray& bytes) const
{
    if (text::startsWithUtf8Bom(bytes)) {
        if (const auto text = text::decodeStrict(QByteArrayView(bytes).sliced(3), text::Encoding::Utf8))
            return StoredText{text::normalizeLineEnds(*text), TextForm::Utf8WithMark};
    }
    if (const auto text = text::decodeStrict(bytes, format_.encoding))
        return StoredText{text::normalizeLineEnds(*text), TextForm::Platform};
    if (const auto text = text::decodeStrict(bytes, text::Encoding::Utf8))
        return StoredText{text::normalizeLineEnds(*text), TextForm::Utf8};
    return std::nullopt;
}

ConfFolder::StoredText ConfFolder::readStoredText(const QString& fileName) const
{
    const QString filePath = path(fileName);
    if (auto stored = decodeStored(readBytes(filePath)))
        return std::move(*stored);
    throw ConfigError(ConfigCause::NotText,
                      QDir::toNativeSeparators(filePath).toStdString() + " はテキストとして読めません");
}

QString ConfFolder::readWholeText(const QString& fileName) const
{
    return readStoredText(fileName).text;
}

void ConfFolder::writeWholeText(const QString& fileName, const QString& text, TextForm form) const
{
    const QString withLineEnds = text::withLineEnds(text, format_.lineEnd);
    QByteArray bytes;
    if (form == TextForm::Platform) {
        // As the design's readers expect it, unless a character would be lost
        // (written as "?", or as a look-alike such as "e" for "é").
        bytes = text::encode(withLineEnds, format_.encoding);
        if (text::decodeStrict(bytes, format_.encoding) != withLineEnds)
            form = TextForm::Utf8WithMark;
    }
    if (form != TextForm::Platform)
        bytes = (form == TextForm::Utf8WithMark ? QByteArray(text::utf8Bom) : QByteArray()) +
                text::encode(withLineEnds, text::Encoding::Utf8);
    writeBytes(fileName, bytes, FileSaver::Access::Default);
}

ConfFolder::KeyFile ConfFolder::readKeyFile() const
{
    KeyFile key;
    const QFileInfo info(path(keyFile));
    if (!info.exists() && !info.isSymLink())
        return key;  // missing
    key.exists = true;
    try {
        QByteArray bytes = readBytes(path(keyFile));
        key.bytes = bytes;
        // "Unicode" as Notepad saves it: only its digits can be a key.
        if (const auto unicode = text::unicodeByMark(bytes)) {
            if (const auto text =
                    text::decodeStrict(QByteArrayView(bytes).sliced(text::markSize(*unicode)), *unicode)) {
                if (const auto digits = keyDigits(firstLine(*text))) {
                    key.text = *digits;
                    key.unusualForm = true;
                    key.extras = extrasAround(*text, *digits);
                    key.extras.utf16 = true;
                }
            }
            return key;
        }
        // Some editors save a byte-order mark; it is no part of the key.
        const bool marked = text::startsWithUtf8Bom(bytes);
        if (marked)
            bytes.remove(0, 3);
        const auto text = text::decodeStrict(bytes, format_.encoding);
        if (!text)
            return key;
        const QString asRead = firstLine(*text);
        const auto digits = keyDigits(asRead);
        key.text = digits.value_or(asRead);
        key.unusualForm = digits && key.bytes != digits->toLatin1();
        if (key.unusualForm) {
            key.extras = extrasAround(*text, *digits);
            key.extras.byteOrderMark = marked;
        }
        if (digits && asRead != *digits)
            key.earlierText = asRead;
    } catch (const ConfigError&) {
        key.bytes.reset();
    }
    return key;
}

std::optional<QString> ConfFolder::readKeyText() const
{
    return readKeyFile().text;
}

std::optional<QByteArray> ConfFolder::readFormTold() const
{
    try {
        return readBytes(path(keyFormToldFile));
    } catch (const ConfigError&) {
        return std::nullopt;  // never told, or forgotten: told again
    }
}

void ConfFolder::rememberKeyFormTold(const LoadedKey& key) const
{
    writeBytes(keyFormToldFile, key.form, FileSaver::Access::OwnerOnly);
}

QList<ConfFolder::KeptKey> ConfFolder::keptKeys() const
{
    static const QRegularExpression stamped(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(keptKeyPrefix) + QStringLiteral("([0-9]{8})-([0-9]{6})(?:-([0-9]+))?")));
    struct Found {
        KeptKey kept;
        int attempt;
    };
    QList<Found> found;
    for (const QString& name : QDir(folder_).entryList({keptKeyPrefix + u'*'}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch match = stamped.match(name);
        if (match.hasMatch())
            found.append({{path(name), match.captured(1) + match.captured(2)}, match.captured(3).toInt()});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.kept.replacedBy != b.kept.replacedBy ? a.kept.replacedBy > b.kept.replacedBy : a.attempt > b.attempt;
    });
    QList<KeptKey> kept;
    for (const Found& each : found)
        kept.append(each.kept);
    return kept;
}

// Moves a key file that cannot be read aside under a name of its own, never
// over another file: files encrypted under it may still need it. Only the
// file that was judged unreadable is kept aside: if what was moved is not
// those bytes (another start put a key in its place meanwhile), it goes back.
std::optional<QString> ConfFolder::keepUnreadableKey(const KeyFile& judged, const QDateTime& now) const
{
    const QString stamped = path(keptKeyPrefix + now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    for (int attempt = 1; attempt < 1000; ++attempt) {
        const QString keptAs = attempt == 1 ? stamped : stamped + QStringLiteral("-%1").arg(attempt);
        Placement placed = Placement::NoReplaceUnsupported;
        try {
            placed = placeNoReplace(path(keyFile), keptAs);
        } catch (const SaveError& error) {
            throw ConfigError(ConfigCause::OldKeyNotKept, failureText("keep the unreadable key file", path(keyFile),
                                                                      QString::fromUtf8(error.what())));
        }
        if (placed == Placement::NameTaken)
            continue;
        if (placed == Placement::NoReplaceUnsupported) {
            QFile old(path(keyFile));
            if (QFileInfo::exists(keptAs) || !old.rename(keptAs))
                throw ConfigError(ConfigCause::OldKeyNotKept,
                                  failureText("keep the unreadable key file", path(keyFile), old.errorString()));
        }
        std::optional<QByteArray> moved;
        try {
            moved = readBytes(keptAs);
        } catch (const ConfigError&) {
            // Not readable as bytes either, as the file judged so was not.
        }
        if (moved != judged.bytes) {
            // Not the file judged unreadable: it goes back, unless a key is there again already.
            try {
                placeNoReplace(keptAs, path(keyFile));
            } catch (const SaveError&) {
            }
            return std::nullopt;
        }
        return keptAs;
    }
    throw ConfigError(ConfigCause::OldKeyNotKept, "読み込めない鍵ファイル " +
                                                      QDir::toNativeSeparators(path(keyFile)).toStdString() +
                                                      " を残す名前がありません");
}

// Saves a new key where no key file is, and never over one: written whole
// under a temporary name, then given the key's name by a rename that refuses
// an existing file. False when another start put a key there first.
bool ConfFolder::placeNewKey(const QString& keyText) const
{
    const QString temporaryName = QStringLiteral(".tt.hed-") +
                                  QString::number(QRandomGenerator::global()->generate64(), 36) +
                                  QStringLiteral(".tmp");
    const QByteArray bytes = text::encode(keyText, format_.encoding);
    writeBytes(temporaryName, bytes, FileSaver::Access::OwnerOnly);
    const QString temporary = path(temporaryName);
    Placement placed = Placement::NoReplaceUnsupported;
    try {
        placed = placeNoReplace(temporary, path(keyFile));
    } catch (const SaveError& error) {
        QFile::remove(temporary);
        throw ConfigError(ConfigCause::NotSaved, error.what());
    }
    if (placed == Placement::Placed)
        return true;
    QFile::remove(temporary);
    if (placed == Placement::NameTaken)
        return false;
    // No atomic way on this file system: an exclusive create, written at once.
    QFile file(path(keyFile));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo::exists(path(keyFile)))
            return false;
        throw ConfigError(ConfigCause::NotSaved, failureText("create", path(keyFile), file.errorString()));
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw ConfigError(ConfigCause::NotSaved, failureText("write", path(keyFile), file.errorString()));
    return true;
}

LoadedKey ConfFolder::loadOrCreateKey(const QDateTime& now, const KeyCheck& givesKey) const
{
    LoadedKey loaded;
    // Each pass either ends with a key or finds that another start changed
    // the file meanwhile; a few passes settle any race.
    for (int pass = 0; pass < 5; ++pass) {
        const KeyFile existing = readKeyFile();
        // A text that gives no key would stop every run: it is kept aside
        // and replaced, as a file that cannot be read at all is.
        if (existing.text && givesKey(*existing.text)) {
            loaded.text = *existing.text;
            loaded.unusualForm = existing.unusualForm;
            loaded.extras = existing.extras;
            loaded.earlierText = existing.earlierText;
            if (loaded.unusualForm) {
                loaded.form = maskedDigits(existing.bytes.value_or(QByteArray()));
                loaded.formTold = readFormTold() == loaded.form;
            }
            return loaded;
        }
        if (existing.exists) {
            const auto keptAs = keepUnreadableKey(existing, now);
            if (!keptAs)
                continue;  // a key took its place: read that one
            loaded.unreadableKeptAs = *keptAs;
        }
        const QString made = now.toString(QStringLiteral("yyyyMMddHHmmss"));
        try {
            if (!placeNewKey(made))
                continue;  // another start made the key first: that one counts
            // Only a key that reads back as written may encrypt anything.
            if (readKeyText() != made)
                throw ConfigError(ConfigCause::KeyNotReadBack,
                                  "新しい鍵ファイル " + QDir::toNativeSeparators(path(keyFile)).toStdString() +
                                      " が書いたとおりに読めません");
        } catch (const ConfigError& error) {
            if (loaded.unreadableKeptAs.isEmpty())
                throw;
            throw KeyNotSaved(error, loaded.unreadableKeptAs);
        }
        loaded.text = made;
        loaded.made = true;
        return loaded;
    }
    throw ConfigError(ConfigCause::KeyKeepsChanging, "鍵ファイル " +
                                                         QDir::toNativeSeparators(path(keyFile)).toStdString() +
                                                         " が読み込み中に変わり続けています");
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
    auto [text, form] = readStoredText(geFile);
    if (text.contains(wanted) || !text.contains(other))
        return;
    // The system never makes this file, and a link here keeps it elsewhere on
    // purpose or by someone's plan: it is not replaced by a copy of that
    // file's text, nor is the file it names written.
    if (isLink(path(geFile)))
        throw ConfigError(
            ConfigCause::Link,
            failureText("save", path(geFile), QStringLiteral("リンクです(リンク先のファイルは書き換えません)")));
    text.replace(other, wanted);
    writeWholeText(geFile, text, form);
}

void ConfFolder::turnGeOn() const
{
    turnGe(geOn, geOff);
}

void ConfFolder::turnGeOff() const
{
    turnGe(geOff, geOn);
}

QString resultLogText(const QList<ResultLogEntry>& entries)
{
    QString text;
    for (const auto& entry : entries)
        text += entry.fileName + u'\n' + entry.message + QStringLiteral("\n\n");
    return text;
}

void ConfFolder::writeResultLog(const QList<ResultLogEntry>& entries) const
{
    writeWholeText(resultLogFile, resultLogText(entries));
}

QString ConfFolder::readResultLog() const
{
    const QString filePath = path(resultLogFile);
    const QByteArray bytes = readBytes(filePath);
    if (auto stored = decodeStored(bytes))
        return std::move(stored->text);
    // Shown as it is: a byte the encoding cannot read is replaced, not refused.
    return text::normalizeLineEnds(QString::fromLocal8Bit(bytes));
}

QByteArray ConfFolder::readHelpBytes(HelpText help) const
{
    return readBytes(helpTextPath(help));
}

}  // namespace zelm::config
