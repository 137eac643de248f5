#pragma once
#include "file_saver.h"
#include "text/encoding.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace zelm::config {

// What went wrong with a file of the configuration folder, for the words the
// user is told (runs::keyNotLoadedNotice); the error's text says it for the
// error output, with the file and the system's reason.
enum class ConfigCause {
    Unreadable,        // missing, or could not be opened or read
    TooLarge,          // larger than any file of the folder is
    NotText,           // no text in any encoding the folder reads
    NotSaved,          // could not be saved (a full disk, a folder that cannot be written)
    OldKeyNotKept,     // a key file that gave no key could not be moved aside
    KeyNotReadBack,    // a new key file does not read back as it was written
    KeyKeepsChanging,  // the key file kept changing while it was read
    Link,              // a link where the folder's own file belongs
};

// A file of the configuration folder that is missing, unreadable or cannot be written.
class ConfigError : public std::runtime_error {
public:
    ConfigError(ConfigCause cause, const std::string& what) : std::runtime_error(what), cause_(cause) {}
    ConfigCause cause() const { return cause_; }

private:
    ConfigCause cause_;
};

// No new key could be saved after an unreadable key file was kept aside: the
// user must still learn where the old key went.
class KeyNotSaved : public ConfigError {
public:
    KeyNotSaved(const ConfigError& error, QString keptAs)
        : ConfigError(error.cause(), error.what()), unreadableKeptAs(std::move(keptAs))
    {}
    QString unreadableKeptAs;
};

// One line pair of the result log: a file's name and the message of its result.
struct ResultLogEntry {
    QString fileName;
    QString message;
};

// The text of a result log: for each entry its name, a line end, its
// message and two line ends (LF here; written with the platform's).
QString resultLogText(const QList<ResultLogEntry>& entries);

// Whether a key text gives the cipher its key parameters. The configuration
// folder asks, and does not know the cipher's rule itself.
using KeyCheck = std::function<bool(const QString& keyText)>;

// What a key file that gives its 14 digits holds besides them, as the user
// is told of it (LoadedKey::unusualForm).
struct KeyFileExtras {
    bool utf16 = false;          // saved as UTF-16 after its byte-order mark ("Unicode", as Notepad saves it)
    bool byteOrderMark = false;  // UTF-8 after its byte-order mark
    bool spaces = false;         // white space before or after the digits
    bool lineEnd = false;        // a line end after them
    bool moreLines = false;      // text on the lines after theirs
};

// The key text as start-up found or made it.
struct LoadedKey {
    // The key: the file's 14 digits, whatever stands around them; a file
    // without them, as read, where that gives key parameters.
    QString text;
    // The key file holds more than its 14 digits (a line end, spaces, a
    // byte-order mark, UTF-16 as Notepad saves it): the user is told once.
    bool unusualForm = false;
    KeyFileExtras extras;  // what it holds besides the digits, where unusualForm
    // An earlier start told the user of this form (rememberKeyFormTold).
    bool formTold = false;
    // The file's form: its bytes with every digit masked, so that what is
    // remembered of it never holds the key.
    QByteArray form;
    // The key text as earlier versions read that file (its first line with
    // its line end) where it differs from `text`: files encrypted under it
    // still decrypt with it. Empty otherwise.
    QString earlierText;
    // Where a key file that gave no key (unreadable, or no key parameters
    // in it) was kept before a new key was made; empty when none was.
    QString unreadableKeptAs;
    // This start made the key: the user is told once where it is.
    bool made = false;
};

// Where the configuration folder is: `conf` in the working folder, or, where
// the working folder has none (a scheduled task that starts in System32, a
// shortcut without a start folder), `conf` beside the program, as the
// portable and the installed layouts have it. "conf" when neither exists.
QString findConfFolder(const QString& programFolder);

// The configuration folder `conf` of the working folder. Every file is read or
// written at the moment it is needed; nothing is cached. Text files use the
// platform's default encoding and line end (given by `format`), the help texts
// UTF-8. A text that encoding cannot hold (a name in Hangul, with 𠮷 or é
// under CP932) is written as UTF-8 with a byte-order mark instead, and read
// back by that mark; a file saved as UTF-8 without one (by an editor) is read
// as such where the platform's encoding refuses it. Every write replaces its
// file whole (FileSaver): a failed write leaves the old file as it was and
// throws ConfigError.
class ConfFolder {
public:
    explicit ConfFolder(QString folder = QStringLiteral("conf"), text::TextFormat format = text::platformTextFormat(),
                        std::shared_ptr<FileSaver> saver = std::make_shared<FileSaver>());

    QString folder() const { return folder_; }
    bool exists() const;

    // Where each file of the folder is (the names the design fixes).
    QString keyPath() const;            // tt.hed
    QString initialFolderPath() const;  // dpath.hed
    QString geSettingPath() const;      // sys.hed
    QString resultLogPath() const;      // result.hed
    QString iconPath() const;           // favicon.ico
    enum class HelpText {
        Manual,       // readme.txt
        EditorNotes,  // texteditor.txt
    };
    QString helpTextPath(HelpText help) const;

    // The key text: the 14 digits of the first line of tt.hed, white space,
    // a line end and a byte-order mark around them set aside (UTF-16 with its
    // mark read as such); a first line without them as it stands, with its line
    // end (as LF), where `givesKey` takes it. When the file is missing, cannot
    // be read as text or gives no key (full-width digits, a letter where a
    // key parameter is read, nothing at all), a new key is made from `now`,
    // saved readable by its owner only, and read back; an old file is first
    // kept beside it as "tt.hed.unreadable-<time stamp>", the stamp being the
    // new key's digits. A new key never replaces
    // a key file: when another start (a second window, a script) makes one
    // first, that key is read and used. Throws ConfigError when
    // no key can be had: the old file cannot be kept, or the new one cannot
    // be saved or does not read back.
    LoadedKey loadOrCreateKey(const QDateTime& now, const KeyCheck& givesKey) const;
    // Remembers that the user was told of the key file's unusual form as
    // `key` found it: later starts that find the same form say nothing.
    // Throws ConfigError when that cannot be saved.
    void rememberKeyFormTold(const LoadedKey& key) const;

    // A key file kept aside by loadOrCreateKey, and the key made in its place.
    struct KeptKey {
        QString path;
        QString replacedBy;  // the 14 digits of the key made then (from the kept file's name)
    };
    // The key files kept aside in this folder, the most recent first.
    QList<KeptKey> keptKeys() const;

    // The initial folder: stored exactly as given, with no line end.
    void storeInitialFolder(const QString& folderPath) const;
    // The first line of dpath.hed; nullopt when it cannot be opened or read.
    std::optional<QString> readInitialFolder() const;

    // On when sys.hed contains "ge:true" anywhere. Throws when it is missing.
    bool readGeSetting() const;
    // The token rules: only the tokens change, and only when the other one is
    // absent. The file is written back in the encoding it was read in.
    void turnGeOn() const;
    void turnGeOff() const;

    void writeResultLog(const QList<ResultLogEntry>& entries) const;
    // The whole result log; throws when it is missing.
    QString readResultLog() const;

    // The raw bytes of a help text; throws when it is missing.
    QByteArray readHelpBytes(HelpText help) const;

private:
    QString path(const QString& fileName) const;
    // How a text file of the folder is stored.
    enum class TextForm {
        Platform,      // the platform's encoding, where it holds the text; else as Utf8WithMark
        Utf8WithMark,  // UTF-8 after its byte-order mark
        Utf8,          // UTF-8 without a mark, as an editor saved it
    };
    struct StoredText {
        QString text;  // line ends as LF
        TextForm form = TextForm::Platform;
    };
    std::optional<StoredText> decodeStored(const QByteArray& bytes) const;
    StoredText readStoredText(const QString& fileName) const;
    QString readWholeText(const QString& fileName) const;
    void writeWholeText(const QString& fileName, const QString& text, TextForm form = TextForm::Platform) const;
    void writeBytes(const QString& fileName, const QByteArray& bytes, FileSaver::Access access) const;
    void turnGe(const QString& present, const QString& absent) const;
    // The key file as one reading found it.
    struct KeyFile {
        bool exists = false;
        std::optional<QByteArray> bytes;  // nullopt when it could not be read at all
        std::optional<QString> text;      // the key text, when it reads as one
        bool unusualForm = false;         // see LoadedKey
        KeyFileExtras extras;
        QString earlierText;
    };
    KeyFile readKeyFile() const;
    std::optional<QString> readKeyText() const;
    std::optional<QByteArray> readFormTold() const;
    std::optional<QString> keepUnreadableKey(const KeyFile& judged, const QDateTime& now) const;
    bool placeNewKey(const QString& keyText) const;

    QString folder_;
    text::TextFormat format_;
    std::shared_ptr<FileSaver> saver_;
};

}  // namespace zelm::config
