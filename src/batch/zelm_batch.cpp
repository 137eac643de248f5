// zelm-batch: the encryption and decryption runs without windows, for scripts
// and scheduled tasks. Run in a working folder that holds `conf`.
#include "cipher/key_params.h"
#include "config/conf_folder.h"
#include "kinds/file_kind.h"
#include "kinds/qt_cipher.h"
#include "runs/command_line.h"
#include "runs/decrypt_run.h"
#include "runs/encrypt_run.h"
#include "runs/file_listing.h"
#include "runs/memory_reuse.h"
#include "runs/output_names.h"
#include "runs/refusal_text.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace zelm::batch {
namespace {

// Scripts read these numbers and helpText() spells them out, so a change here must be made there
// too.
enum ExitStatus {
    AllSucceeded = 0,
    SomeFailed = 1,
    CouldNotStart = 2,
    ReadFailureEnded = 3,
    ResultLogNotSaved = 4
};

// The conf folder as the usage names it: the working folder's. Its files as
// this system writes paths (with "\" on Windows).
const config::ConfFolder& namedConf()
{
    static const config::ConfFolder conf;
    return conf;
}

QString helpText()
{
    // The suffixes of the kinds, as the registry has them (".txt .csv .docx").
    QStringList suffixes;
    for (const kinds::FileKind* kind : kinds::allKinds())
        suffixes.append(kind->suffix());
    const QString listed = suffixes.join(u' ');
    return QStringLiteral(
               "使い方: zelm-batch encrypt フォルダー | ファイル...\n"
               "        zelm-batch decrypt フォルダー | anファイル...\n"
               "\n"
               "フォルダー 1 つなら、その中のファイルを、画面の「フォルダーを選ぶ」と同じ規則で暗号化・復号化します。\n"
               "ファイルを 1 つ以上指定すると、画面にドロップしたときと同じ規則で、そのファイルだけを扱います\n"
               "(暗号化は %3、復号化は an_ で始まる %3。ほかのファイルは対象外と表示します)。\n"
               "conf フォルダーのある作業フォルダーで実行してください(鍵 %1 を使います)。\n"
               "ファイルごとに名前と結果を 1 行ずつ表示し、最後に集計を表示します。\n"
               "作業フォルダーに conf がなければ、プログラムと同じフォルダーの conf を使います。\n"
               "終了コード: 0 すべて成功 / 1 一部エラー / 2 開始できない / 3 読み込みエラーで中止 /\n"
               "           4 実行結果(%2)を保存できない\n")
        .arg(QDir::toNativeSeparators(namedConf().keyPath()), QDir::toNativeSeparators(namedConf().resultLogPath()),
             listed);
}

// Both streams in the system's encoding (the console's on Japanese Windows).
QTextStream& out()
{
    // Built on first use and shared by every caller, so the encoding main() sets once holds for
    // all later output.
    static QTextStream stream(stdout);
    return stream;
}

QTextStream& err()
{
    static QTextStream stream(stderr);
    return stream;
}

// A path as this system writes paths (with "\" on Windows).
QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Prints the reason and hands back the exit status, so a caller can refuse and leave in one return
// statement.
int refuse(const QString& why)
{
    err() << "zelm-batch: " << why << Qt::endl;
    return CouldNotStart;
}

// How many files a run keeps in flight (converted and staged at once):
// ZELM_FILES_IN_FLIGHT, a whole number from 1 to 64, where it is set. For
// measuring on shares (bench/model_speed.sh) only, so not in --help; unset
// or out of range, the run's default.
int filesInFlight()
{
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("ZELM_FILES_IN_FLIGHT", &ok);
    return ok && wanted >= 1 && wanted <= 64 ? wanted : runs::defaultThreads();
}

// Prints each file's line as soon as it has ended.
class PrintingObserver final : public runs::RunObserver {
public:
    void fileEnded(const runs::FileReport& report) override
    {
        // Qt::endl also flushes, so the line shows while the next file is still being worked on.
        // Results go to stdout and technical detail to stderr, which lets a script redirect them
        // separately.
        out() << report.fileName << ": " << report.message << Qt::endl;
        if (!report.detail.isEmpty())
            err() << "zelm-batch: " << shown(report.path) << ": " << report.detail << Qt::endl;
    }
};

int encryptFolder(const cipher::KeyParams& key, const config::ConfFolder& conf, const files::ListedFiles& files)
{
    runs::EncryptSettings settings{.run = {.key = key, .files = files, .threads = filesInFlight()}, .conf = conf};
    try {
        settings.makeGeCopies = conf.readGeSetting();
    } catch (const std::exception& error) {
        return refuse(
            QStringLiteral("ge設定(%1)を読み込めません: ").arg(QDir::toNativeSeparators(namedConf().geSettingPath())) +
            QString::fromStdString(error.what()));
    }
    PrintingObserver observer;
    const std::atomic<bool> never{false};
    const runs::EncryptSummary summary = runs::EncryptRun(settings).run(observer, never);
    const runs::SummaryText text = runs::summaryText(summary);
    out() << text.headline << Qt::endl;
    if (!text.detail.isEmpty())
        out() << text.detail << Qt::endl;
    if (const QString line = runs::textLeftOutLine(summary); !line.isEmpty())
        out() << line << Qt::endl;
    if (!summary.logWritten) {
        err() << "zelm-batch: 実行結果を保存できませんでした: " << summary.logError << Qt::endl;
        return ResultLogNotSaved;
    }
    return summary.anyFailed ? SomeFailed : AllSucceeded;
}

int decryptFolder(const cipher::KeyParams& key, const std::optional<cipher::KeyParams>& earlierKey,
                  const config::ConfFolder& conf, const files::ListedFiles& files)
{
    PrintingObserver observer;
    const std::atomic<bool> never{false};
    runs::DecryptSummary summary =
        runs::DecryptRun({.run = {.key = key, .files = files, .threads = filesInFlight()}, .earlierKey = earlierKey})
            .run(observer, never);
    // A read failure ends the run: each file after it is said, as the
    // window's report says it.
    summary.notReached = runs::filesNotReached(summary, files);
    for (const QString& name : summary.notReached)
        out() << name << ": " << runs::notReachedMessage() << Qt::endl;
    const runs::SummaryText text = runs::summaryText(summary);
    out() << (text.detail.isEmpty() ? text.headline : text.headline + u' ' + text.detail) << Qt::endl;
    if (summary.failed() > 0)
        out() << runs::decryptCountLine(summary) << Qt::endl;
    if (const QString line = runs::keyRefusalLine(summary, conf, key); !line.isEmpty())
        out() << line << Qt::endl;
    if (summary.endedByReadFailure)
        return ReadFailureEnded;
    return summary.flag == runs::DecryptFlag::None ? AllSucceeded : SomeFailed;
}

// The program's start; returns its exit status.
int run(int argc, char** argv)
{
    runs::keepFreedMemoryForReuse();
    QCoreApplication app(argc, argv);
    out().setEncoding(QStringConverter::System);
    err().setEncoding(QStringConverter::System);
    // Read by the rules zelm follows too; without a command, the usage.
    const runs::CommandLine line =
        runs::readCommandLine(app.arguments().mid(1), {QStringLiteral("encrypt"), QStringLiteral("decrypt")});
    if (line.help) {
        out() << helpText();
        return AllSucceeded;
    }
    if (!line.problem.isEmpty() || line.command.isEmpty()) {
        // Something given but no command (a file, a misspelt command): what it
        // needs is said before the usage. Nothing given at all: the usage alone.
        QString problem = line.problem;
        if (problem.isEmpty() && app.arguments().size() > 1)
            problem = QStringLiteral("最初に encrypt か decrypt を指定してください: %1").arg(app.arguments().at(1));
        err() << (problem.isEmpty() ? helpText() : problem + QStringLiteral("\n\n") + helpText());
        return CouldNotStart;
    }
    const bool encrypt = line.command == u"encrypt";
    // One folder, or files: the same rules as a drop on the main window's
    // panels (a folder among other paths is left out, and said so).
    const QStringList& paths = line.paths;

    const config::ConfFolder conf(config::findConfFolder(QCoreApplication::applicationDirPath()));
    if (!conf.exists())
        return refuse(QStringLiteral("conf フォルダーがありません(作業フォルダー %1、プログラムのフォルダー %2)")
                          .arg(shown(QDir::currentPath()), shown(QCoreApplication::applicationDirPath())));
    config::LoadedKey loaded;
    const auto cannotLoadKey = [&](const config::ConfigError& error, const QString& unreadableKeptAs) {
        err() << "zelm-batch: " << QString::fromStdString(error.what()) << Qt::endl;
        return refuse(runs::keyNotLoadedNotice(conf.keyPath(), error.cause(), unreadableKeptAs));
    };
    try {
        // A key file that gives no key parameters is kept aside and replaced,
        // as the windows' start does.
        loaded = conf.loadOrCreateKey(QDateTime::currentDateTime(), runs::givesKeyParams);
    } catch (const config::KeyNotSaved& error) {
        return cannotLoadKey(error, error.unreadableKeptAs);
    } catch (const config::ConfigError& error) {
        return cannotLoadKey(error, QString());
    }
    if (const runs::KeyNotice notice = runs::keyLoadedNotice(loaded, conf.keyPath()); !notice.text.isEmpty()) {
        err() << "zelm-batch: " << notice.text << Qt::endl;
        try {
            if (notice.formTold)
                conf.rememberKeyFormTold(loaded);
        } catch (const config::ConfigError& error) {
            err() << "zelm-batch: " << QString::fromStdString(error.what()) << Qt::endl;  // told again next time
        }
    }
    // The key text gives parameters: loadOrCreateKey took no other.
    const cipher::KeyParams key = kinds::keyParams(loaded.text);
    const std::optional<cipher::KeyParams> earlierKey = kinds::earlierKeyParams(loaded.earlierText);
    if (paths.size() == 1 && !QFileInfo::exists(paths.front()))
        return refuse(QStringLiteral("フォルダーかファイルが見つかりません: ") + shown(paths.front()));
    const runs::Listing listing = encrypt ? runs::sourcesDropped(paths) : runs::encryptedDropped(paths);
    const QString given = paths.size() == 1 ? shown(paths.front()) : QStringLiteral("%1件").arg(paths.size());
    const files::ListedFiles& files = listing.files;
    if (const runs::Admission admission = runs::admissionOf(listing, encrypt); admission != runs::Admission::Ready)
        return refuse(runs::refusalText(admission, listing, encrypt, given).line);
    if (!listing.leftOut.isEmpty())
        err() << "zelm-batch: " << runs::leftOutLine(listing) << '\n' << runs::leftOutDetails(listing) << Qt::endl;
    return encrypt ? encryptFolder(key, conf, files) : decryptFolder(key, earlierKey, conf, files);
}

}  // namespace
}  // namespace zelm::batch

int main(int argc, char** argv)
{
    return zelm::batch::run(argc, argv);
}
