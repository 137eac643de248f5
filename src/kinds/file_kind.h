#pragma once
#include "cipher/unit_codec.h"
#include "files/failure.h"
#include "files/source_file.h"
#include "text/encoding.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace zelm::kinds {

// A kind converts bytes to bytes: it is handed the source as its run read it,
// and returns how the file ended as a value, with the output's bytes. It
// opens no file and knows no path. Inside it, what cannot be handled where it
// happens (digits that do not decrypt, a broken package) is thrown;
// FileKind::encrypt() and decrypt() catch it, once, and return it as the
// outcome Failed; a stop request (files::StopRequested), as the outcome
// Stopped. Nothing passes through them.

// How the encryption of one file ended.
enum class EncryptOutcome {
    Written = 0,            // the an file is written
    TooManyCharacters = 1,  // empty, or beyond the character budget; nothing written
    Unreadable = 2,         // cannot be read as its kind in any encoding tried; nothing written
    Failed = 3,             // failed in a way nobody expected (a full disk, say); see the failure
    Stopped = 4,            // the run was asked to stop inside it: nothing of it is written, no report
};

// How the encryption of one file ended: when it is written, the an file's
// bytes, and the bytes that were read and encrypted (the ge copy is made of
// exactly these).
struct Encrypted {
    EncryptOutcome outcome = EncryptOutcome::Written;
    QByteArray source;
    QByteArray output;         // the an file's bytes
    files::Failure failure;    // why it was refused (Unreadable) or failed
    bool textLeftOut = false;  // written, but the file holds text its kind does not carry (a Word table, say)

    static Encrypted written(QByteArray source, QByteArray output)
    {
        return {.outcome = EncryptOutcome::Written, .source = std::move(source), .output = std::move(output)};
    }
    static Encrypted refused(EncryptOutcome outcome, files::Failure failure = {})
    {
        return {.outcome = outcome, .failure = std::move(failure)};
    }
    // A source that could not be read at all.
    static Encrypted unreadable(const files::SourceBytes& source)
    {
        return refused(EncryptOutcome::Unreadable, {source.problem.value_or(files::FailureCause::Other), source.why});
    }
    static Encrypted failed(files::Failure failure) { return refused(EncryptOutcome::Failed, std::move(failure)); }
    static Encrypted stopped() { return refused(EncryptOutcome::Stopped); }
    // A source whose bytes are no text (a NUL byte outside UTF-16).
    static Encrypted notText()
    {
        return refused(EncryptOutcome::Unreadable,
                       {files::FailureCause::NotText, QStringLiteral("テキストではありません(NUL バイトがあります)")});
    }
};

// How the decryption of one file ended.
enum class DecryptOutcome {
    Written,      // the fu file is written
    ReadFailure,  // the an file cannot be opened or read as its kind at all; ends the run
    NotNow,       // another program holds it, or keeps writing it: the file fails, the run goes on
    Failed,       // failed in a way nobody expected (digits that do not decrypt, say); see the failure
    Stopped,      // the run was asked to stop inside it: nothing of it is written, no report
};

// How the decryption of one file ended: when it is written, the fu file's bytes.
struct Decrypted {
    DecryptOutcome outcome = DecryptOutcome::Written;
    files::Failure failure;  // why it could not be read, or failed
    QByteArray output;       // the fu file's bytes

    static Decrypted written(QByteArray output)
    {
        return {.outcome = DecryptOutcome::Written, .output = std::move(output)};
    }

    // An an file that could not be read: a failure of the moment (in use,
    // being written) is the file's alone, and so is a size past what a file
    // of its kind may have (the files after it may be fine); any other ends
    // the run.
    static Decrypted unreadable(files::FailureCause cause, const QString& why)
    {
        switch (cause) {
        case files::FailureCause::InUse:
        case files::FailureCause::Changing: return {DecryptOutcome::NotNow, {cause, why}};
        case files::FailureCause::TooLarge:
        case files::FailureCause::OutputTooLarge: return failed({cause, why});
        default: return {DecryptOutcome::ReadFailure, {cause, why}};
        }
    }
    static Decrypted unreadable(const files::SourceBytes& source)
    {
        return unreadable(source.problem.value_or(files::FailureCause::Other),
                          QStringLiteral("読み込めません: ") + source.why);
    }
    // An an file that is no file of its kind: the run ends.
    static Decrypted notItsKind(const QString& why)
    {
        return {DecryptOutcome::ReadFailure, {files::FailureCause::Other, why}};
    }
    static Decrypted failed(files::Failure failure) { return {DecryptOutcome::Failed, std::move(failure)}; }
    static Decrypted stopped() { return {DecryptOutcome::Stopped}; }
};

// The unit encoder as the kinds call it: the unit digit string, or nullopt
// past the budget (none: no budget). Tests put in one that corrupts a unit, to
// see the check that follows every encryption catch it.
using UnitEncoder = std::function<std::optional<std::string>(std::u16string_view unit, cipher::Cipher& cipher,
                                                             cipher::CharBudget* budget)>;
std::optional<std::string> encodeUnit(std::u16string_view unit, cipher::Cipher& cipher, cipher::CharBudget* budget);

// What a kind needs from its run besides the bytes: the worker's cipher, how
// the outputs write (their line end, the unit encoder), and what belongs to
// this file (its budget, the stop check, the name messages give it). Filled
// with designated initialisers.
struct Conversion {
    std::reference_wrapper<cipher::Cipher> cipher;  // the worker's own: the block layouts a cipher builds are its own
    QString lineEnd = text::platformTextFormat().lineEnd;  // for the outputs that carry one
    UnitEncoder encoder = encodeUnit;  // a seam for tests of the check that follows every encryption
    files::StopCheck stop = {};        // looked at between units
    cipher::CharBudget budget = {};    // `aacnt`: what the file's units take together
    QString sourceName = {};           // as the error output names the source (its path)

    // The same conversion under another cipher (a retry under another key).
    Conversion withCipher(cipher::Cipher& other) const
    {
        Conversion copy = *this;
        copy.cipher = other;
        return copy;
    }
};

// How much of a file one direction of a kind reads: at most `maxBytes`
// whole; of a larger file, its first `prefixBytes` (0: nothing), which the
// kind's refusal looks at.
struct ReadLimits {
    qint64 maxBytes = 0;
    qint64 prefixBytes = 0;
};

// One kind of file, in both directions. The run reads the file within the
// kind's limits and hands over what it read, unreadable or too large
// included: the kind says how such a file ends.
class FileKind {
public:
    virtual ~FileKind() = default;
    virtual QString suffix() const = 0;    // ".txt", ".csv" or ".docx"
    virtual QString typeName() const = 0;  // what the ready screen calls the kind ("テキストファイル", …)
    virtual ReadLimits sourceLimits() const = 0;  // of a source to encrypt
    virtual ReadLimits anLimits() const = 0;      // of an an file to decrypt
    // How the file ended, with its output; nothing is thrown.
    Encrypted encrypt(files::SourceBytes source, Conversion& conversion) const;
    Decrypted decrypt(files::SourceBytes an, Conversion& conversion) const;

protected:
    // One kind's work; may throw what it cannot handle (see above).
    virtual Encrypted encryptBytes(files::SourceBytes source, Conversion& conversion) const = 0;
    virtual Decrypted decryptBytes(files::SourceBytes an, Conversion& conversion) const = 0;
};

// Every kind, in the order a run lists them: text, then CSV, then Word. The
// listing, the windows and the runs all ask here which kinds there are.
const QList<const FileKind*>& allKinds();
// The kind of a suffix, matched without regard to letter case; null for none.
const FileKind* kindForSuffix(const QString& suffix);

// Encrypts one unit and checks, before anything is written, that it decrypts
// back to the same text; nullopt when the conversion's budget is exceeded.
// A unit counted against the character limit already (a text file's one
// unit) takes nothing from the budget: no second count of its characters.
enum class Budget {
    Taken,
    AlreadyCounted
};
std::optional<QByteArray> encryptChecked(QStringView unit, Conversion& conversion, Budget budget = Budget::Taken);

}  // namespace zelm::kinds
