// zelm-batch: the encryption and decryption runs without windows, for scripts
// and scheduled tasks. Run in a working folder that holds `conf`.
#include "cipher/key_params.h"
#include "kinds/qt_cipher.h"
#include "config/conf_folder.h"
#include "runs/decrypt_run.h"
#include "runs/encrypt_run.h"
#include "runs/file_listing.h"
#include "runs/output_names.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QTextStream>

namespace {

using namespace zelm;

enum ExitStatus { AllSucceeded = 0, SomeFailed = 1, CouldNotStart = 2, ReadFailureEnded = 3, ResultLogNotSaved = 4 };

const char* const helpText =
    "使い方: zelm-batch encrypt フォルダー\n"
    "        zelm-batch decrypt フォルダー\n"
    "\n"
    "フォルダー内のファイルを、画面の「フォルダーを選ぶ」と同じ規則で暗号化・復号化します。\n"
    "conf フォルダーのある作業フォルダーで実行してください(鍵 conf/tt.hed を使います)。\n"
    "ファイルごとに名前と結果を 1 行ずつ表示し、最後に集計を表示します。\n"
    "終了コード: 0 すべて成功 / 1 一部エラー / 2 開始できない / 3 読み込みエラーで中止 /\n"
    "           4 実行結果(conf/result.hed)を保存できない\n"
    "\n"
    "Usage: zelm-batch encrypt FOLDER | zelm-batch decrypt FOLDER\n"
    "Encrypts the .txt, .csv and .docx files of FOLDER, or decrypts its an_ files,\n"
    "exactly as the program's windows do, using the key of conf/tt.hed in the\n"
    "current folder. Prints one line per file and a summary.\n"
    "Exit status: 0 every file succeeded, 1 some failed, 2 the run could not start,\n"
    "3 a file that could not be read ended a decryption run, 4 the result log of an\n"
    "encryption run (conf/result.hed) could not be saved.\n";

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

int refuse(const QString& why)
{
    QTextStream err(stderr);
    err << "zelm-batch: " << why << Qt::endl;
    return CouldNotStart;
}

// Prints each file's line as soon as it has ended.
class PrintingObserver final : public runs::RunObserver {
public:
    void fileEnded(const runs::FileReport& report) override
    {
        out() << report.fileName << ": " << report.message << Qt::endl;
        if (!report.detail.isEmpty()) {
            QTextStream err(stderr);
            err << "zelm-batch: " << report.path << ": " << report.detail << Qt::endl;
        }
    }
};

int encryptFolder(const cipher::KeyParams& key, const config::ConfFolder& conf, const QStringList& files)
{
    runs::EncryptSettings settings{key, false, files, conf};
    try {
        settings.makeGeCopies = conf.readGeSetting();
    } catch (const std::exception& error) {
        return refuse(QString::fromStdString(error.what()));
    }
    PrintingObserver observer;
    const std::atomic<bool> never{false};
    const runs::EncryptSummary summary = runs::EncryptRun(settings).run(observer, never);
    const runs::SummaryText text = runs::summaryText(summary);
    out() << text.headline << Qt::endl;
    if (!text.detail.isEmpty())
        out() << text.detail << Qt::endl;
    if (!summary.logWritten) {
        QTextStream(stderr) << "zelm-batch: 実行結果を保存できませんでした: " << summary.logError << Qt::endl;
        return ResultLogNotSaved;
    }
    return summary.anyFailed ? SomeFailed : AllSucceeded;
}

int decryptFolder(const cipher::KeyParams& key, const QStringList& files)
{
    PrintingObserver observer;
    const std::atomic<bool> never{false};
    const runs::DecryptSummary summary = runs::DecryptRun({key, files}).run(observer, never);
    const runs::SummaryText text = runs::summaryText(summary);
    out() << (text.detail.isEmpty() ? text.headline : text.headline + u' ' + text.detail) << Qt::endl;
    if (summary.endedByReadFailure)
        return ReadFailureEnded;
    return summary.flag == runs::DecryptFlag::None ? AllSucceeded : SomeFailed;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    out().setEncoding(QStringConverter::System);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        out() << QString::fromUtf8(helpText);
        return AllSucceeded;
    }
    const bool encrypt = args.size() == 2 && args[0] == u"encrypt";
    const bool decrypt = args.size() == 2 && args[0] == u"decrypt";
    if (!encrypt && !decrypt) {
        QTextStream(stderr) << QString::fromUtf8(helpText);
        return CouldNotStart;
    }
    const QString folder = args[1];

    const config::ConfFolder conf;
    if (!conf.exists())
        return refuse(QStringLiteral("no conf folder in ") + QFileInfo(QStringLiteral(".")).absoluteFilePath());
    cipher::KeyParams key;
    try {
        const config::LoadedKey loaded = conf.loadOrCreateKey(QDateTime::currentDateTime());
        if (!loaded.unreadableKeptAs.isEmpty())
            QTextStream(stderr) << "zelm-batch: 鍵ファイルを読み込めなかったため新しい鍵を作成しました。元の鍵ファイルは "
                                << loaded.unreadableKeptAs << " として残してあります" << Qt::endl;
        key = kinds::keyParams(loaded.text);
    } catch (const config::KeyNotSaved& error) {
        return refuse(QString::fromStdString(error.what()) + QStringLiteral("。読み込めなかった元の鍵ファイルは ") +
                      error.unreadableKeptAs + QStringLiteral(" として残してあります"));
    } catch (const std::exception& error) {
        return refuse(QString::fromStdString(error.what()));
    }
    if (!QFileInfo(folder).isDir())
        return refuse(QStringLiteral("no such folder: ") + folder);
    const QStringList files = encrypt ? runs::listSources(folder) : runs::listEncrypted(folder);
    switch (encrypt ? runs::admitEncryption(files) : runs::admitDecryption(files)) {
    case runs::Admission::Ready:
        break;
    case runs::Admission::NothingListed:
        return refuse(QStringLiteral("中断されました: no files to handle in ") + folder);
    case runs::Admission::TooManyFiles:
        return refuse(QStringLiteral("ファイル数エラー: 同時選択は200ファイルまでです"));
    case runs::Admission::NotAnEncryptedName:
        return refuse(QStringLiteral("anファイルではありません: ") + runs::displayPath(files.front()));
    }
    return encrypt ? encryptFolder(key, conf, files) : decryptFolder(key, files);
}
