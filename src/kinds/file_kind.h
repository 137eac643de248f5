#pragma once
#include "cipher/unit_codec.h"
#include "output_writer.h"

#include <QString>
#include <stdexcept>

namespace zelm::kinds {

// How the encryption of one file ended, when it did not fail otherwise.
enum class EncryptOutcome {
    Written = 0,            // the an file is written
    TooManyCharacters = 1,  // empty, or beyond the character budget; nothing written
    Unreadable = 2,         // cannot be read as its kind in any encoding tried; nothing written
};

// Decryption: the an file cannot be opened or read as its kind at all.
// Every other failure of a handler is an ordinary exception.
class ReadFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a handler needs from its run besides the paths.
struct HandlerContext {
    cipher::Cipher& cipher;
    QString lineEnd;       // the platform's line end for the outputs that carry one
    OutputWriter& writer;  // writes outputs whole, never over an existing file
};

// The handler of one kind of file, in both directions. `outputPath` is the
// wanted output name; the writer may take the next free name beside it.
class FileKind {
public:
    virtual ~FileKind() = default;
    virtual QString suffix() const = 0;  // ".txt", ".csv" or ".docx"
    virtual EncryptOutcome encrypt(const QString& sourcePath, const QString& outputPath, HandlerContext& context) const = 0;
    virtual void decrypt(const QString& anPath, const QString& outputPath, HandlerContext& context) const = 0;
};

// The handler for a suffix, matched without regard to letter case; null for none.
const FileKind* kindForSuffix(const QString& suffix);

// Shared by the handlers: reads a whole file, bounded in size; nullopt when it
// cannot be opened or read (a folder included). `tooLarge` is set when it
// was refused for its size.
std::optional<QByteArray> readWholeFile(const QString& path, qint64 maxBytes, bool* tooLarge = nullptr);

// Encrypts one unit and checks, before anything is written, that it decrypts
// back to the same text; nullopt when the budget is exceeded.
std::optional<QByteArray> encryptChecked(QStringView unit, cipher::Cipher& cipher, cipher::CharBudget* budget);

}  // namespace zelm::kinds
