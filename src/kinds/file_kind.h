#pragma once
#include "cipher/unit_codec.h"
#include "output_writer.h"
#include "source_file.h"

#include <QFile>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace zelm::kinds {

// A handler returns how its file ended as a value; an exception from it is a
// failure nobody expected (a full disk, digits that do not decrypt), which
// the run catches once, at the file's step.

// How the encryption of one file ended.
enum class EncryptOutcome {
    Written = 0,            // the an file is written
    TooManyCharacters = 1,  // empty, or beyond the character budget; nothing written
    Unreadable = 2,         // cannot be read as its kind in any encoding tried; nothing written
};

// What the user is told of an unreadable file beyond its result kind.
enum class Refusal {
    None,
    NotAWordDocument,   // a .docx that is no Word package (an old .doc renamed, say)
    PasswordProtected,  // a Word document its owner encrypted with a password
    NoPermission,       // the user may not read it
    InUse,              // another program holds it open (as Excel does a CSV)
    Changing,           // something kept writing it while it was read
    Link,               // a link, never followed
};
// The refusal that a source's read problem gives.
Refusal refusalOf(ReadProblem problem);

// How the encryption of one file ended, with the bytes that were read and
// encrypted when the an file was written: the ge copy is made of exactly these.
struct Encrypted {
    EncryptOutcome outcome = EncryptOutcome::Written;
    QByteArray source;
    Refusal refusal = Refusal::None;
    QString detail;  // why it was refused, for the error output

    static Encrypted written(QByteArray source)
    {
        return {EncryptOutcome::Written, std::move(source), Refusal::None, {}};
    }
    static Encrypted refused(EncryptOutcome outcome, QString detail = {}, Refusal refusal = Refusal::None)
    {
        return {outcome, {}, refusal, std::move(detail)};
    }
    // A source that could not be read at all.
    static Encrypted unreadable(const SourceBytes& source)
    {
        return refused(EncryptOutcome::Unreadable, source.why, refusalOf(source.problem));
    }
};

// How the decryption of one file ended.
enum class DecryptOutcome {
    Written,      // the fu file is written
    ReadFailure,  // the an file cannot be opened or read as its kind at all; ends the run
    NotNow,       // another program holds it, or keeps writing it: the file fails, the run goes on
};

struct Decrypted {
    DecryptOutcome outcome = DecryptOutcome::Written;
    QString detail;  // why it could not be read
    Refusal refusal = Refusal::None;

    // An an file that could not be read: a failure of the moment (in use,
    // being written) is the file's alone; any other ends the run.
    static Decrypted unreadable(const SourceBytes& source)
    {
        const Refusal refusal = refusalOf(source.problem);
        const bool ofTheMoment = refusal == Refusal::InUse || refusal == Refusal::Changing;
        return {ofTheMoment ? DecryptOutcome::NotNow : DecryptOutcome::ReadFailure,
                QStringLiteral("読み込めません: ") + source.why, refusal};
    }
};

// The unit encoder as the handlers call it: the unit digit string, or nullopt
// past the budget (none: no budget). Tests put in one that corrupts a unit, to
// see the check that follows every encryption catch it.
using UnitEncoder = std::function<std::optional<std::string>(std::u16string_view unit, cipher::Cipher& cipher,
                                                             cipher::CharBudget* budget)>;
std::optional<std::string> encodeUnit(std::u16string_view unit, cipher::Cipher& cipher, cipher::CharBudget* budget);

// What a handler needs from its run besides the paths.
struct HandlerContext {
    cipher::Cipher& cipher;
    QString lineEnd;       // the platform's line end for the outputs that carry one
    OutputWriter& writer;  // writes outputs whole, never over an existing file
    UnitEncoder encoder = encodeUnit;
    StopCheck stop = {};       // looked at while reading and between units
    qint64 clockOffsetMs = 0;  // the source folder's file-system clock less this PC's
    qint64 runStartedMs = 0;   // when the run started, by this PC's clock; 0: not in a run

    SourceReading reading() const { return {stop, clockOffsetMs, runStartedMs}; }
};

// The handler of one kind of file, in both directions. `outputPath` is the
// wanted output name; the writer may take the next free name beside it.
class FileKind {
public:
    virtual ~FileKind() = default;
    virtual QString suffix() const = 0;  // ".txt", ".csv" or ".docx"
    virtual Encrypted encrypt(const QString& sourcePath, const QString& outputPath, HandlerContext& context) const = 0;
    virtual Decrypted decrypt(const QString& anPath, const QString& outputPath, HandlerContext& context) const = 0;
};

// The handler for a suffix, matched without regard to letter case; null for none.
const FileKind* kindForSuffix(const QString& suffix);

// Encrypts one unit and checks, before anything is written, that it decrypts
// back to the same text; nullopt when the budget is exceeded.
std::optional<QByteArray> encryptChecked(QStringView unit, HandlerContext& context, cipher::CharBudget* budget);

}  // namespace zelm::kinds
