#pragma once
#include <QList>
#include <QString>

namespace zelm::runs {

inline constexpr int maxFilesPerRun = 200;

// How one file of an encryption run ended (`err_flag`); indexes `error_list`.
enum class ResultKind {
    Ok = 0,
    TooManyCharacters = 1,
    Unreadable = 2,
    AlreadyEncrypted = 3,
    Unexpected = 4,
};
QString resultMessage(ResultKind kind);

// How one file of a decryption run ended.
enum class DecryptResult {
    Ok,
    NameNotRecognised,  // failure flag 1
    Failed,             // failure flag 2
    ReadFailure,        // ends the run
};
QString decryptMessage(DecryptResult result);

struct FileReport {
    QString path;
    QString fileName;  // stem followed by suffix
    int resultCode = 0;  // ResultKind or DecryptResult, by the kind of run
    QString message;
    QString error;       // what went wrong, for the error output; never shown in a window
};

struct EncryptSummary {
    QList<FileReport> files;
    int succeeded = 0;      // `tfn`
    bool anyFailed = false;  // the failure flag `ppp`
    bool logWritten = false;
    QString logError;        // why the result log could not be written
    bool stopped = false;    // asked to stop before its last file
    int failed() const { return static_cast<int>(files.size()) - succeeded; }
};

// Failure flag of a decryption run: the reason of the most recent failure.
enum class DecryptFlag { None = 0, NameNotRecognised = 1, OtherFailure = 2 };

struct DecryptSummary {
    QList<FileReport> files;
    DecryptFlag flag = DecryptFlag::None;  // `ppp`
    bool endedByReadFailure = false;
    bool stopped = false;
};

// What a run tells its front end while it works. Called on the run's own
// thread; an implementation that touches windows must hand the work over.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void handingToHandler() {}  // the first time a file reaches a handler
    virtual void fileEnded(const FileReport& report) { Q_UNUSED(report); }
};

}  // namespace zelm::runs
