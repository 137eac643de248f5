#pragma once
#include "text/encoding.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace zelm::config {

// A file of the configuration folder that is missing, unreadable or cannot be written.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One line pair of the result log: a file's name and the message of its result.
struct ResultLogEntry {
    QString fileName;
    QString message;
};

// The configuration folder `conf` of the working folder. Every file is read or
// written at the moment it is needed; nothing is cached. Text files use the
// platform's default encoding and line end (given by `format`), the help texts
// UTF-8. Every write replaces its file whole (temporary file, then rename).
class ConfFolder {
public:
    explicit ConfFolder(QString folder = QStringLiteral("conf"), text::TextFormat format = text::platformTextFormat());

    QString folder() const { return folder_; }
    QString path(const QString& fileName) const;
    bool exists() const;

    // The key text: the first line of tt.hed with its line end (as LF), or a new
    // key made from `now` and stored when the file cannot be read. Throws
    // ConfigError when it can be neither read nor written.
    QString loadOrCreateKey(const QDateTime& now) const;

    // The initial folder: stored exactly as given, with no line end.
    void storeInitialFolder(const QString& folderPath) const;
    // The first line of dpath.hed; nullopt when it cannot be opened or read.
    std::optional<QString> readInitialFolder() const;

    // On when sys.hed contains "ge:true" anywhere. Throws when it is missing.
    bool readGeSetting() const;
    // The token rules: only the tokens change, and only when the other one is absent.
    void turnGeOn() const;
    void turnGeOff() const;

    void writeResultLog(const QList<ResultLogEntry>& entries) const;
    // The whole result log; throws when it is missing.
    QString readResultLog() const;

    // The raw bytes of a help text; throws when it is missing.
    QByteArray readHelpBytes(const QString& fileName) const;

private:
    QString readWholeText(const QString& fileName) const;
    void writeWholeText(const QString& fileName, const QString& text) const;
    void turnGe(const QString& present, const QString& absent) const;

    QString folder_;
    text::TextFormat format_;
};

}  // namespace zelm::config
