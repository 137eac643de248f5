#pragma once
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace zelm::files {

// What made a file fail, where the user is told more than that it failed.
enum class FailureCause {
    Other,
    NameTooLong,              // the output's name is longer than the system allows
    NotAWordDocument,         // a .docx that is no Word package (an old .doc renamed, say)
    PasswordProtected,        // a Word document its owner encrypted with a password
    NameUnreadable,           // a name this system cannot spell
    NoPermission,             // the user may not read it
    InUse,                    // another program holds it open (as Excel does a CSV)
    Changing,                 // something kept writing it while it was read
    Link,                     // a symbolic link, junction or other reparse point: never read
    NotText,                  // a .txt or .csv whose bytes are no text (a NUL byte outside UTF-16)
    LaterOutput,              // an output after the first (the ge copy) could not be written; the first stays
    Removed,                  // listed, and gone when its turn came (removed or renamed during the run)
    ReadFailed,               // the device or the file server failed to deliver its bytes (an I/O error)
    TooLarge,                 // larger than a file of its kind may be (a Word part past the limit, say)
    Empty,                    // a file of no bytes
    NotThisKey,               // well-formed digits this PC's key does not fit: another PC's key, or digits rewritten
    Damaged,                  // digits cut short, lengthened, or holding characters no encryption writes
    RowTooWide,               // a CSV row with more cells than the first
    QuoteLeftOpen,            // a CSV cell whose opening double quote is never closed
    DocumentTypeDeclaration,  // a Word part with a document type declaration or an entity of its own
    UnknownCompression,       // a package entry packed by a method the reader cannot unpack (LZMA, say)
    NestedTooDeep,            // markup nested deeper than the reader follows
    OutputTooLarge,           // its output would pass the size that every output of its kind keeps to
    TooManyEntries,           // a package of more entries than any Word document has
    TooManyAttributes,        // an element of more attributes than the reader takes
    TooManyNamespaces,        // more namespace declarations in force at once than the reader takes
    DocumentDamaged,          // a package part that does not unpack as declared, or markup that is no XML
    FolderUnwritable,         // no output can be written in its folder (read-only, no permission)
};

// Why one file failed: the cause, and what the error output says of it (the
// operation, the file and the system's reason, in Japanese).
struct Failure {
    FailureCause cause = FailureCause::Other;
    QString detail;
    QStringList written;  // the file names of its outputs named before it failed, which stay
};

// An output that could not be written or named, inside the writer, whose
// run-facing steps return it as the file's Failure.
class WriteError : public std::runtime_error {
public:
    explicit WriteError(const std::string& what, FailureCause cause = FailureCause::Other)
        : std::runtime_error(what), cause_(cause)
    {}
    FailureCause cause() const { return cause_; }
    Failure failure() const { return {cause_, QString::fromStdString(what())}; }

private:
    FailureCause cause_;
};

// The output's name is longer than a file name may be on this system.
class NameTooLong : public WriteError {
public:
    explicit NameTooLong(const std::string& what) : WriteError(what, FailureCause::NameTooLong) {}
};

// A value, or the failure that kept it from being made: how the layers
// hand a failure to a caller that decides what it means.
template <typename T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}              // NOLINT: a value is a result
    Result(Failure failure) : failure_(std::move(failure)) {}  // NOLINT: so is a failure
    explicit operator bool() const { return value_.has_value(); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    T& operator*() { return *value_; }  // to move a value out that cannot be copied
    T* operator->() { return &*value_; }
    const Failure& failure() const { return failure_; }

private:
    std::optional<T> value_;
    Failure failure_;
};

}  // namespace zelm::files
