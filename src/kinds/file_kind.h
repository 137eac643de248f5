#pragma once
#include "cipher/unit_codec.h"
#include "files/failure.h"
#include "files/output_sink.h"
#include "files/source_file.h"
#include "text/encoding.h"

#include <QFile>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace zelm::kinds {

// A handler returns how its file ended as a value. Inside it, what cannot be
// handled where it happens (a full disk, digits that do not decrypt, a broken
// package) is thrown; FileKind::encrypt() and decrypt() catch it, once, and
// return it as the outcome Failed. Only StopRequested passes through them.

// How the encryption of one file ended.
enum class EncryptOutcome {
    Written = 0,            // the an file is written
    TooManyCharacters = 1,  // empty, or beyond the character budget; nothing written
    Unreadable = 2,         // cannot be read as its kind in any encoding tried; nothing written
    Failed = 3,             // failed in a way nobody expected (a full disk, say); see the failure
};

// The cause that a source's read problem gives.
files::FailureCause causeOf(files::ReadProblem problem);

// How the encryption of one file ended, with the bytes that were read and
// encrypted when the an file was written: the ge copy is made of exactly these.
struct Encrypted {
    EncryptOutcome outcome = EncryptOutcome::Written;
    QByteArray source;
    files::Failure failure;    // why it was refused (Unreadable) or failed
    bool textLeftOut = false;  // written, but the file holds text its kind does not carry (a Word table, say)

    static Encrypted written(QByteArray source) { return {EncryptOutcome::Written, std::move(source), {}}; }
    static Encrypted refused(EncryptOutcome outcome, files::Failure failure = {})
    {
        return {outcome, {}, std::move(failure)};
    }
    // A source that could not be read at all.
    static Encrypted unreadable(const files::SourceBytes& source)
    {
        return refused(EncryptOutcome::Unreadable, {causeOf(source.problem), source.why});
    }
    static Encrypted failed(files::Failure failure) { return refused(EncryptOutcome::Failed, std::move(failure)); }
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
};

struct Decrypted {
    DecryptOutcome outcome = DecryptOutcome::Written;
    files::Failure failure;  // why it could not be read, or failed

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
        return unreadable(causeOf(source.problem), QStringLiteral("読み込めません: ") + source.why);
    }
    // An an file that is no file of its kind: the run ends.
    static Decrypted notItsKind(const QString& why)
    {
        return {DecryptOutcome::ReadFailure, {files::FailureCause::Other, why}};
    }
    static Decrypted failed(files::Failure failure) { return {DecryptOutcome::Failed, std::move(failure)}; }
};

// The unit encoder as the handlers call it: the unit digit string, or nullopt
// past the budget (none: no budget). Tests put in one that corrupts a unit, to
// see the check that follows every encryption catch it.
using UnitEncoder = std::function<std::optional<std::string>(std::u16string_view unit, cipher::Cipher& cipher,
                                                             cipher::CharBudget* budget)>;
std::optional<std::string> encodeUnit(std::u16string_view unit, cipher::Cipher& cipher, cipher::CharBudget* budget);

// How a run's handlers write: the same for every file of the run, filled
// once by the front end (part of runs::RunSettings) and read by reference.
struct Handling {
    QString lineEnd = text::platformTextFormat().lineEnd;  // for the outputs that carry one
    UnitEncoder encoder = encodeUnit;  // a seam for tests of the check that follows every encryption
};

// What a handler needs from its run besides the paths: the run's handling,
// and what belongs to this file (its thread's cipher, its outputs, its
// folder's clock).
struct HandlerContext {
    cipher::Cipher& cipher;
    const Handling& handling;
    files::OutputSink& outputs;  // takes the file's outputs; the writer writes them whole, never over an existing file
    files::StopCheck stop = {};  // looked at while reading and between units
    qint64 clockOffsetMs = 0;    // the source folder's file-system clock less this PC's
    qint64 runStartedMs = 0;     // when the run started, by this PC's clock; 0: not in a run
    // Where the reading of the file leaves its mode and group, which its outputs may not exceed.
    files::SourcePermissions* sourcePermissions = nullptr;

    files::SourceReading reading() const { return {stop, clockOffsetMs, runStartedMs, sourcePermissions}; }
    // The same context with another cipher (a retry under another key).
    HandlerContext withCipher(cipher::Cipher& other) const
    {
        return {other, handling, outputs, stop, clockOffsetMs, runStartedMs, sourcePermissions};
    }
};

// The handler of one kind of file, in both directions. `outputPath` is the
// wanted output name; the writer may take the next free name beside it.
class FileKind {
public:
    virtual ~FileKind() = default;
    virtual QString suffix() const = 0;    // ".txt", ".csv" or ".docx"
    virtual QString typeName() const = 0;  // what the ready screen calls the kind ("テキストファイル", …)
    // How the file ended; nothing is thrown but StopRequested.
    Encrypted encrypt(const QString& sourcePath, const QString& outputPath, HandlerContext& context) const;
    Decrypted decrypt(const QString& anPath, const QString& outputPath, HandlerContext& context) const;

protected:
    // One kind's work; may throw what it cannot handle (see above).
    virtual Encrypted encryptFile(const QString& sourcePath, const QString& outputPath,
                                  HandlerContext& context) const = 0;
    virtual Decrypted decryptFile(const QString& anPath, const QString& outputPath, HandlerContext& context) const = 0;
};

// Every kind, in the order a run lists them: text, then CSV, then Word. The
// listing, the windows and the runs all ask here which kinds there are.
const QList<const FileKind*>& allKinds();
// The handler for a suffix, matched without regard to letter case; null for none.
const FileKind* kindForSuffix(const QString& suffix);

// Encrypts one unit and checks, before anything is written, that it decrypts
// back to the same text; nullopt when the budget is exceeded.
std::optional<QByteArray> encryptChecked(QStringView unit, HandlerContext& context, cipher::CharBudget* budget);

}  // namespace zelm::kinds
