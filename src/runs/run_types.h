#pragma once
#include "cipher/key_params.h"
#include "config/conf_folder.h"
#include "files/failure.h"
#include "files/listed_file.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zelm::runs {

struct Listing;

inline constexpr int maxFilesPerRun = 200;

// What made a file fail, where the user is told more than its result kind.
using files::FailureCause;

// What the user is told of a known cause (empty for FailureCause::Other).
QString causeText(FailureCause cause);

// How one file of an encryption run ended (`err_flag`); indexes `error_list`.
enum class ResultKind {
    Ok = 0,
    TooManyCharacters = 1,
    Unreadable = 2,
    AlreadyEncrypted = 3,
    Unexpected = 4,
};
QString resultMessage(ResultKind kind);
// The message of a file's result as the result log and zelm-batch show it:
// the kind's message, its advice replaced by the cause where one is known.
QString resultMessage(ResultKind kind, FailureCause cause);

// What the user is told once when the key file at `keyPath` holds more than
// its 14 digits (`key`, config::LoadedKey::unusualForm): what it holds besides
// them, that the digits alone are the key, and, where the key read with what
// stands around them on their line is another key, that files of that key
// still decrypt (both are tried) while the file stays as it is.
QString keyFileFormNotice(const config::LoadedKey& key, const QString& keyPath);
// What the user is told once, by the start that made the key at `keyPath`:
// where it is, and to back it up.
QString keyMadeNotice(const QString& keyPath);
// Whether a key text gives key parameters: the rule by which both front ends
// keep a key file aside and replace it (config::ConfFolder::loadOrCreateKey).
bool givesKeyParams(const QString& keyText);
// What the user is told at once when the key file gave no key: where the old
// file was kept (`keptAs`), where the new key is, and how to go back to the old key.
QString keyReplacedNotice(const QString& keptAs, const QString& keyPath);
// What the user is told when no key could be read or made at `keyPath`: the
// cause in the user's words (the error's own text is for the error output),
// and where an unreadable key file was kept (`keptAs`; empty when none was).
QString keyNotLoadedNotice(const QString& keyPath, config::ConfigCause cause, const QString& keptAs);
// What a start tells the user of the key it loaded (`key`, from the file at
// `keyPath`), by both front ends' one rule: that it was replaced, else that
// its file has an unusual form (until told once), else that it was made;
// empty when there is nothing to tell.
struct KeyNotice {
    QString text;
    bool formTold = false;  // the form notice: the front end remembers it (ConfFolder::rememberKeyFormTold)
};
KeyNotice keyLoadedNotice(const config::LoadedKey& key, const QString& keyPath);

// How one file of a decryption run ended.
enum class DecryptResult {
    Ok,
    NameNotRecognised,  // failure flag 1
    Failed,             // failure flag 2
    ReadFailure,        // ends the run
};
QString decryptMessage(DecryptResult result);
// The message with the cause of a failure or a read failure after it, where
// one is known: a failure of known cause is no unexpected error
// ("復号化できませんでした:この PC の鍵で…"; "ファイル読み込みError:…").
QString decryptMessage(DecryptResult result, FailureCause cause);

// What both runs say of a file that has ended.
struct FileReport {
    QString path;
    QString fileName;  // stem followed by suffix
    QString message;   // as the result log and zelm-batch show it
    QString detail;    // what went wrong, for the error output; never shown in a window
    FailureCause cause = FailureCause::Other;
    QStringList written;  // outputs named before a later one failed (LaterOutput), which stay
};

struct EncryptReport : FileReport {
    ResultKind kind = ResultKind::Ok;
    bool textLeftOut = false;  // encrypted, but text outside a Word document's body paragraphs is not
};

struct DecryptReport : FileReport {
    DecryptResult result = DecryptResult::Ok;
    bool underEarlierKey = false;  // decrypted under the key as earlier versions read the key file
};

// The message of a file's result as the result log, a decryption's report
// and zelm-batch show it (resultMessage, decryptMessage above), with the
// folder where it could not be written, so that files of one name in two
// folders are told apart.
QString resultMessage(const EncryptReport& report);
QString decryptMessage(const DecryptReport& report);

struct EncryptSummary {
    QList<EncryptReport> files;
    int succeeded = 0;       // `tfn`
    bool anyFailed = false;  // the failure flag `ppp`
    bool logWritten = false;
    QString logError;        // why the result log could not be written
    bool stopped = false;    // asked to stop before its last file
    QStringList notReached;  // a stopped run's files it did not handle, by name, in the listing's order
    int textLeftOut = 0;     // Word documents encrypted without the text outside their body paragraphs
    int failed() const { return static_cast<int>(files.size()) - succeeded; }
};
// What the result of a Word document adds after 正常終了 when text outside
// its body paragraphs was not encrypted with it.
QString textLeftOutNote();
// The line under the summary when any was (empty when none was).
QString textLeftOutLine(const EncryptSummary& summary);

// What the result log says of a file a stopped run did not reach.
QString notReachedMessage();

// Failure flag of a decryption run: the reason of the most recent failure.
enum class DecryptFlag {
    None = 0,
    NameNotRecognised = 1,
    OtherFailure = 2
};

struct DecryptSummary {
    QList<DecryptReport> files;
    QStringList notReached;                // a stopped run's files it did not reach, in listing order
    DecryptFlag flag = DecryptFlag::None;  // `ppp`
    bool endedByReadFailure = false;
    bool stopped = false;
    int succeeded() const
    {
        return static_cast<int>(std::count_if(files.begin(), files.end(),
                                              [](const DecryptReport& r) { return r.result == DecryptResult::Ok; }));
    }
    int failed() const { return static_cast<int>(files.size()) - succeeded(); }
};
// The count line under a decryption's summary, as the encryption has one.
QString decryptCountLine(const DecryptSummary& summary);
// How many files of the run the key's decoder refused (FailureCause::NotThisKey):
// files encrypted under another key than this PC's, or damaged so that they seem so.
int refusedByTheKey(const DecryptSummary& summary);
// The files of the run (`listed`) that a decryption did not reach, by name,
// in the listing's order: those a stopped run names, or those after the
// file whose read failure ended it.
QStringList filesNotReached(const DecryptSummary& summary, const files::ListedFiles& listed);
// What a decryption's summary adds when the key refused any of its files:
// how many of the run's files (or that every one was), that they were
// encrypted under another key or are damaged (the decoder cannot tell),
// and where this PC's key file (in `conf`) is; when the key in use (`key`)
// is the one made in place of a key file kept aside there, that this PC's
// key was replaced, with the kept file. Empty when the key refused none.
QString keyRefusalLine(const DecryptSummary& summary, const config::ConfFolder& conf, const cipher::KeyParams& key);
// A run's result for every file, in run order: each file's name and
// message, then the files a stopped run did not reach. The encryption's
// result log; a decryption's report, kept in memory (it writes no log).
template <typename Summary>
QList<config::ResultLogEntry> resultLog(const Summary& summary)
{
    QList<config::ResultLogEntry> log;
    for (const auto& report : summary.files)
        log.append({report.fileName, report.message});
    for (const QString& name : summary.notReached)
        log.append({name, notReachedMessage()});
    return log;
}

// Whether a run can start on the files listed for it, and if not, which
// error screen (or zelm-batch refusal) says why.
enum class Admission {
    Ready,
    NothingListed,       // the folder choice cancelled, or nothing that fits: "中断されました"
    TooManyFiles,        // more than 200: "同時選択は200ファイルまでです"
    NotAnEncryptedName,  // decryption of one file whose name is no an name
    FolderUnreadable,    // the folder could not be read whole: no run on part of it
    FolderUnwritable,    // no output can be written there (read-only, no permission)
};
// Whether the listed folder admits a run at all: FolderUnreadable,
// FolderUnwritable, or Ready (then the files decide, as below).
Admission admitFolder(const Listing& listing);
Admission admitEncryption(const files::ListedFiles& files);
Admission admitDecryption(const files::ListedFiles& files);
// What the aborted screen adds for a folder that could not be read.
QString folderUnreadableText();
// What it says for a folder where no output can be written, with the folder and the system's reason.
QString folderUnwritableText(const Listing& listing);

// The words of a summary: a headline and, where there is one, its second line.
struct SummaryText {
    // "正常終了", "一部エラー", "すべてエラー" (none succeeded) or a decryption's "ファイル読み込みError"
    QString headline;
    QString detail;  // the count line of an encryption, the reason of a decryption; may be empty
};
SummaryText summaryText(const EncryptSummary& summary);
SummaryText summaryText(const DecryptSummary& summary);

// What a run tells its front end while it works. Called on the run's own
// thread; an implementation that touches windows must hand the work over.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void handingToHandler() {}  // the first time a file reaches a handler
    virtual void fileEnded(const FileReport& report) { Q_UNUSED(report); }
};

}  // namespace zelm::runs
