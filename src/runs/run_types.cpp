#include "run_types.h"

#include "file_listing.h"
#include "kinds/qt_cipher.h"
#include "output_names.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace zelm::runs {

// Unexpected leaves the switch for the last return, which also catches a value outside the
// enumerators. Without a default label, a compiler can warn when a new kind has no case.
QString resultMessage(ResultKind kind)
{
    // `error_list`
    switch (kind) {
    case ResultKind::Ok: return QStringLiteral("正常終了");
    case ResultKind::TooManyCharacters: return QStringLiteral("文字数オーバー:文字数を確認してください");
    case ResultKind::Unreadable: return QStringLiteral("ファイル読み込みエラー:文字コードを確認してください");
    case ResultKind::AlreadyEncrypted: return QStringLiteral("暗号(an)ファイル:暗号ファイルは暗号化できません");
    case ResultKind::Unexpected: break;
    }
    return QStringLiteral("予期せぬエラー");
}

namespace {
// A ge copy that could not be written after its an file was named, which
// stays: by its name where it is known, so that the result log says which.
QString laterOutputText(const QStringList& written)
{
    if (written.isEmpty())
        return QStringLiteral("geファイルを作成できませんでした(anファイルは作成済みです)");
    return QStringLiteral("geファイルを作成できませんでした(anファイル %1 は作成済みです)")
        .arg(written.join(QStringLiteral("、")));
}
}  // namespace

// What the user is told of each known cause, after the design's words: the
// one table of cause texts that both directions and both front ends use.
QString causeText(FailureCause cause)
{
    switch (cause) {
    case FailureCause::NotThisKey:
        return QStringLiteral("この PC の鍵で暗号化されたファイルではないか、ファイルが壊れています");
    case FailureCause::Damaged:
        return QStringLiteral("ファイルが壊れています(数字が欠けているか、数字以外の文字が入っています)");
    case FailureCause::NameTooLong: return QStringLiteral("ファイル名が長すぎます");
    case FailureCause::NotAWordDocument: return QStringLiteral("Word文書(.docx)ではありません");
    case FailureCause::NameUnreadable: return QStringLiteral("ファイル名の文字コードを確認してください");
    case FailureCause::NoPermission: return QStringLiteral("ファイルを読む権限がありません");
    case FailureCause::InUse: return QStringLiteral("他のプログラムが使用中です");
    case FailureCause::Changing:
        return QStringLiteral("書き込み中のファイルです。書き込みが終わってから実行してください");
    case FailureCause::Link: return QStringLiteral("リンクは対象外です");
    case FailureCause::Removed: return QStringLiteral("実行中にファイルがなくなりました");
    case FailureCause::ReadFailed: return QStringLiteral("読み込みに失敗しました(ディスクかファイルサーバーのエラー)");
    case FailureCause::TooLarge: return QStringLiteral("ファイルが大きすぎます");
    case FailureCause::Empty: return QStringLiteral("空のファイルです");
    case FailureCause::NotText: return QStringLiteral("テキストではないデータ(NUL)を含んでいます");
    case FailureCause::PasswordProtected: return QStringLiteral("パスワードで保護されています");
    case FailureCause::RowTooWide: return QStringLiteral("1行目より列の多い行があります");
    case FailureCause::QuoteLeftOpen: return QStringLiteral("閉じられていない引用符(\")があります");
    case FailureCause::DocumentTypeDeclaration:
        return QStringLiteral("文書型宣言(DOCTYPE)やエンティティを含む文書は読み込めません");
    case FailureCause::UnknownCompression: return QStringLiteral("この圧縮方式の文書は読み込めません");
    case FailureCause::NestedTooDeep: return QStringLiteral("入れ子が深すぎる文書は読み込めません");
    case FailureCause::OutputTooLarge: return QStringLiteral("暗号化すると大きすぎるファイルになります");
    case FailureCause::TooManyEntries: return QStringLiteral("項目が多すぎる文書は読み込めません");
    case FailureCause::TooManyAttributes: return QStringLiteral("属性が多すぎる要素を含む文書は読み込めません");
    case FailureCause::TooManyNamespaces: return QStringLiteral("名前空間の宣言が多すぎる文書は読み込めません");
    case FailureCause::DocumentDamaged:
        return QStringLiteral("文書が壊れています(展開できないか、XML として読めない部分があります)");
    case FailureCause::FolderUnwritable: return QStringLiteral("フォルダーに書き込めません");
    case FailureCause::LaterOutput: return laterOutputText({});
    case FailureCause::Other: break;
    }
    return QString();
}

QString resultMessage(ResultKind kind, FailureCause cause)
{
    const QString why = causeText(cause);
    if (why.isEmpty())
        return resultMessage(kind);
    // The words before the cause: an empty file may be too short (kind 1) or
    // unreadable; a name too long, an output after the first and digits no
    // key decrypts are no read error; every other cause is one.
    QString before = QStringLiteral("ファイル読み込みエラー");
    if (cause == FailureCause::Empty && kind == ResultKind::TooManyCharacters)
        before = QStringLiteral("文字数オーバー");
    else if (cause == FailureCause::OutputTooLarge && kind == ResultKind::TooManyCharacters)
        before = QStringLiteral("文字数オーバー");
    else if (cause == FailureCause::FolderUnwritable)
        before = QStringLiteral("ファイル書き込みエラー");
    else if (cause == FailureCause::NameTooLong || cause == FailureCause::LaterOutput ||
             cause == FailureCause::NotThisKey || cause == FailureCause::Damaged)
        before = QStringLiteral("予期せぬエラー");
    return before + u':' + why;
}

namespace {
// What a decryption that failed for a known cause says before the cause:
// nothing unexpected happened (the design's word stays for what did).
QString notDecryptedText()
{
    return QStringLiteral("復号化できませんでした");
}
}  // namespace

QString decryptMessage(DecryptResult result, FailureCause cause)
{
    const bool failed = result == DecryptResult::Failed || result == DecryptResult::ReadFailure;
    const QString why = failed ? causeText(cause) : QString();
    if (why.isEmpty())
        return decryptMessage(result);
    return (result == DecryptResult::Failed ? notDecryptedText() : decryptMessage(result)) + u':' + why;
}

namespace {
// What a file's message adds after its cause: the folder, where that is
// what could not be written.
QString folderOfTheCause(const FileReport& report)
{
    if (report.cause != FailureCause::FolderUnwritable)
        return QString();
    return u'(' + QDir::toNativeSeparators(QFileInfo(report.path).absolutePath()) + u')';
}
}  // namespace

QString resultMessage(const EncryptReport& report)
{
    if (report.cause == FailureCause::LaterOutput && !report.written.isEmpty())
        return resultMessage(report.kind) + u':' + laterOutputText(report.written);
    return resultMessage(report.kind, report.cause) + folderOfTheCause(report);
}

QString decryptMessage(const DecryptReport& report)
{
    return decryptMessage(report.result, report.cause) + folderOfTheCause(report);
}

namespace {
// The count line of both directions' summaries, spaced as the design's.
QString countLine(int succeeded, int failed)
{
    return QStringLiteral("正常終了:%1  エラー:%2").arg(succeeded).arg(failed);
}
}  // namespace

QString decryptCountLine(const DecryptSummary& summary)
{
    return countLine(summary.succeeded(), summary.failed());
}

int refusedByTheKey(const DecryptSummary& summary)
{
    return static_cast<int>(std::count_if(summary.files.begin(), summary.files.end(), [](const DecryptReport& r) {
        return r.result == DecryptResult::Failed && r.cause == FailureCause::NotThisKey;
    }));
}

QStringList filesNotReached(const DecryptSummary& summary, const files::ListedFiles& listed)
{
    if (!summary.notReached.isEmpty())
        return summary.notReached;
    QStringList names;
    for (qsizetype i = summary.files.size(); i < listed.size(); ++i)
        names.append(listed[i].fileName());
    return names;
}

namespace {
QString shownPath(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The key file kept aside in `conf` in whose place the key in use (`key`) was made, if it was.
std::optional<QString> replacedKeyFile(const config::ConfFolder& conf, const cipher::KeyParams& key)
{
    for (const config::ConfFolder::KeptKey& kept : conf.keptKeys()) {
        if (!givesKeyParams(kept.replacedBy))
            continue;
        const cipher::KeyParams made = kinds::keyParams(kept.replacedBy);
        if (made.interleave == key.interleave && made.rotation == key.rotation)
            return kept.path;
    }
    return std::nullopt;
}
}  // namespace

QString keyRefusalLine(const DecryptSummary& summary, const config::ConfFolder& conf, const cipher::KeyParams& key)
{
    const int refused = refusedByTheKey(summary);
    if (refused == 0)
        return QString();
    // The share among every file of the run, those a stopped run left untried among them.
    const auto total = summary.files.size() + summary.notReached.size();
    const QString which = refused == total ? QStringLiteral("どのファイルも")
                                           : QStringLiteral("%1件中%2件のファイルは").arg(total).arg(refused);
    const QString keyPath = shownPath(conf.keyPath());
    // The decoder cannot tell digits of another key from digits of this
    // key's files with one changed: the line says both.
    if (const auto kept = replacedKeyFile(conf, key))
        return which +
               QStringLiteral("この PC の鍵では復号化できませんでした。別の鍵で暗号化されたか、壊れているファイルです。"
                              "この PC の鍵は、鍵ファイルから鍵を読み取れなかったため作り直されています。"
                              "作り直す前の鍵で暗号化されたファイルは、元の鍵の14桁の数字を半角で鍵ファイルに"
                              "書き込み、起動し直すと復号化できます。元の鍵ファイル: %1  この PC の鍵ファイル: %2")
                   .arg(shownPath(*kept), keyPath);
    return which + QStringLiteral("この PC の鍵では復号化できませんでした。"
                                  "別の PC の鍵で暗号化されたか、壊れているファイルです。この PC の鍵ファイル: %1")
                       .arg(keyPath);
}

QString textLeftOutNote()
{
    return QStringLiteral("(本文以外の文字はanファイルに含まれていません:"
                          "表、テキストボックス、図やグラフ、ヘッダー・フッター、注、コメントなど)");
}

QString textLeftOutLine(const EncryptSummary& summary)
{
    if (summary.textLeftOut == 0)
        return QString();
    return QStringLiteral("Word文書%1件:本文以外の文字(表など)はanファイルに含まれていません").arg(summary.textLeftOut);
}

QString notReachedMessage()
{
    return QStringLiteral("未処理(実行が中断されました)");
}

namespace {
// Words joined as a list: "A", "AとB", "A、BとC".
QString listed(const QStringList& words)
{
    if (words.size() < 2)
        return words.join(QString());
    return words.mid(0, words.size() - 1).join(u'、') + u'と' + words.last();
}
}  // namespace

QString keyFileFormNotice(const config::LoadedKey& key, const QString& keyPath)
{
    const config::KeyFileExtras& extras = key.extras;
    QStringList around;  // what stands around the digits, as the user sees it in an editor
    if (extras.spaces)
        around.append(QStringLiteral("空白"));
    if (extras.lineEnd)
        around.append(QStringLiteral("改行"));
    QStringList found;
    if (extras.byteOrderMark)
        found.append(QStringLiteral("先頭に BOM(「UTF-8 (BOM 付き)」で保存すると付く印)"));
    if (!around.isEmpty())
        found.append(QStringLiteral("14桁の数字の前後に") + listed(around));
    if (extras.moreLines)
        found.append(QStringLiteral("2行目以降に文字"));
    const QString file = shownPath(keyPath);
    QString text;
    if (extras.utf16)
        text = QStringLiteral("鍵ファイル「%1」は Unicode(UTF-16)で保存されてい").arg(file) +
               (found.isEmpty()
                    ? QStringLiteral("ます。")
                    : QStringLiteral("て、") + found.join(QStringLiteral("があり、")) + QStringLiteral("があります。"));
    else
        text = QStringLiteral("鍵ファイル「%1」の").arg(file) +
               (found.isEmpty() ? QStringLiteral("14桁の数字のほかに文字") : found.join(QStringLiteral("があり、"))) +
               QStringLiteral("があります。");
    text += QStringLiteral("\n数字だけを鍵として使います。");
    // Files encrypted under the key as its first line reads with what stands
    // around the digits there are tried under that key too (DecryptSettings::
    // earlierKey): said only where that is another key than the digits'.
    const std::optional<cipher::KeyParams> earlier = kinds::earlierKeyParams(key.earlierText);
    if (!earlier || !givesKeyParams(key.text))
        return text;
    const cipher::KeyParams digits = kinds::keyParams(key.text);
    if (earlier->interleave == digits.interleave && earlier->rotation == digits.rotation)
        return text;
    QStringList within;
    QString line = key.earlierText;
    if (line.endsWith(u'\n'))
        line.chop(1);
    if (line != key.text)
        within.append(QStringLiteral("空白"));
    if (key.earlierText.endsWith(u'\n'))
        within.append(QStringLiteral("改行"));
    return text +
           QStringLiteral("14桁の数字に%1まで含めた鍵で暗号化されたファイルも、両方の鍵を試すので復号化できます。"
                          "鍵ファイルは直さずにこのまま使ってください。%1を消すと、そのようなファイルは"
                          "復号化できなくなります。")
               .arg(listed(within));
}

QString keyMadeNotice(const QString& keyPath)
{
    return QStringLiteral("この PC の鍵を作成しました。\n鍵ファイル: %1\n"
                          "この鍵ファイルがなくなると、この PC で暗号化したファイルは復号化できません。"
                          "鍵ファイルを USB メモリーなど別の場所にバックアップしてください。")
        .arg(QDir::toNativeSeparators(QFileInfo(keyPath).absoluteFilePath()));
}

bool givesKeyParams(const QString& keyText)
{
    try {
        kinds::keyParams(keyText);
        return true;
    } catch (const cipher::KeyError&) {
        return false;
    }
}

QString keyReplacedNotice(const QString& keptAs, const QString& keyPath)
{
    return QStringLiteral("鍵ファイルから鍵を読み取れなかったため、この PC の新しい鍵を作成しました。\n"
                          "元の鍵ファイル: %1\n新しい鍵ファイル: %2\n"
                          "以前に暗号化したファイルを復号化するには、元の鍵が必要です。元の鍵に戻すには、"
                          "元の鍵の14桁の数字を半角で新しい鍵ファイルに書き込むか、鍵ファイルのバックアップを"
                          "新しい鍵ファイルに上書きコピーしてから、起動し直してください"
                          "(新しい鍵で暗号化したファイルは、元の鍵では復号化できません)。\n"
                          "新しい鍵を使い続ける場合は、新しい鍵ファイルを USB メモリーなど別の場所に"
                          "バックアップしてください。")
        .arg(shownPath(keptAs), shownPath(keyPath));
}

namespace {
// What the user is told of each cause of a configuration error.
QString configCauseText(config::ConfigCause cause)
{
    switch (cause) {
    case config::ConfigCause::Unreadable: return QStringLiteral("ファイルを開けないか、読み込めません");
    case config::ConfigCause::TooLarge: return QStringLiteral("設定ファイルとしては大きすぎます");
    case config::ConfigCause::NotText: return QStringLiteral("テキストとして読めません");
    case config::ConfigCause::NotSaved:
        return QStringLiteral("ファイルを保存できません(ディスクの空きがないか、書き込みが禁止されています)");
    case config::ConfigCause::OldKeyNotKept: return QStringLiteral("読み込めない鍵ファイルを別の名前で残せません");
    case config::ConfigCause::KeyNotReadBack: return QStringLiteral("新しい鍵ファイルが書いたとおりに読めません");
    case config::ConfigCause::KeyKeepsChanging: return QStringLiteral("鍵ファイルが読み込み中に変わり続けています");
    case config::ConfigCause::Link: break;
    }
    return QStringLiteral("リンクです(リンク先のファイルは書き換えません)");
}
}  // namespace

QString keyNotLoadedNotice(const QString& keyPath, config::ConfigCause cause, const QString& keptAs)
{
    QString text = QStringLiteral("鍵ファイル「%1」を読み込むことも作成することもできません。\n原因：%2")
                       .arg(shownPath(keyPath), configCauseText(cause));
    if (!keptAs.isEmpty())
        text += QStringLiteral("\n読み込めなかった元の鍵ファイルは「%1」として残してあります。").arg(shownPath(keptAs));
    return text;
}

KeyNotice keyLoadedNotice(const config::LoadedKey& key, const QString& keyPath)
{
    if (!key.unreadableKeptAs.isEmpty())
        return {keyReplacedNotice(key.unreadableKeptAs, keyPath)};
    if (key.unusualForm && !key.formTold)
        return {keyFileFormNotice(key, keyPath), true};
    if (key.made)
        return {keyMadeNotice(keyPath)};
    return {};
}

QString decryptMessage(DecryptResult result)
{
    switch (result) {
    case DecryptResult::Ok: return QStringLiteral("正常終了");
    case DecryptResult::NameNotRecognised: return QStringLiteral("anファイルではありません");
    case DecryptResult::Failed: return QStringLiteral("予期せぬエラーが発生しました");
    // ReadFailure shares the return after the switch with values outside the enumerators.
    case DecryptResult::ReadFailure: break;
    }
    return QStringLiteral("ファイル読み込みError");
}

// Emptiness is checked before the limit. The limit itself is still admitted: exactly
// maxFilesPerRun files are Ready, one more is TooManyFiles.
Admission admitEncryption(const files::ListedFiles& files)
{
    if (files.isEmpty())
        return Admission::NothingListed;
    if (files.size() > maxFilesPerRun)
        return Admission::TooManyFiles;
    return Admission::Ready;
}

Admission admitDecryption(const files::ListedFiles& files)
{
    // The count rules are the same in both directions, and their refusal is passed on before a
    // name is looked at. A single memo.txt then gives NotAnEncryptedName, whereas two such files
    // give Ready.
    const Admission admission = admitEncryption(files);
    // One file is named on the ready screen, so its name is checked first;
    // several are recognised one by one during the run.
    if (admission == Admission::Ready && files.size() == 1 && !innerStem(PathParts::of(files.front().path).stem))
        return Admission::NotAnEncryptedName;
    return admission;
}

QString folderUnreadableText()
{
    return QStringLiteral("フォルダーを読み込めませんでした");
}

// Reading is checked first, so a folder that can be neither read whole nor written to is reported
// as unreadable.
Admission admitFolder(const Listing& listing)
{
    if (!listing.readWhole())
        return Admission::FolderUnreadable;
    if (!listing.writable())
        return Admission::FolderUnwritable;
    return Admission::Ready;
}

QString folderUnwritableText(const Listing& listing)
{
    // Without a recorded reason the parentheses stay, with nothing between them.
    return QStringLiteral("フォルダーに書き込めません(%1)").arg(listing.unwritable.value_or(QString()));
}

SummaryText summaryText(const EncryptSummary& summary)
{
    if (!summary.anyFailed)
        return {QStringLiteral("正常終了"), QString()};
    // As a decryption's: errors in part while some file was encrypted (or a
    // stopped run left some untried); when every file tried failed, it says so.
    const bool noneEncrypted = summary.succeeded == 0 && summary.notReached.isEmpty() && !summary.stopped;
    return {noneEncrypted ? QStringLiteral("すべてエラー") : QStringLiteral("一部エラー"),
            countLine(summary.succeeded, summary.failed())};
}

SummaryText summaryText(const DecryptSummary& summary)
{
    if (summary.endedByReadFailure)
        return {decryptMessage(DecryptResult::ReadFailure), QString()};
    // Errors in part while some file was decrypted (or a stopped run left
    // some untried); when every file tried failed, the summary says so.
    const bool noneDecrypted = summary.succeeded() == 0 && summary.notReached.isEmpty() && !summary.stopped;
    const QString headline = noneDecrypted ? QStringLiteral("すべてエラー") : QStringLiteral("一部エラー");
    switch (summary.flag) {
    case DecryptFlag::None: break;
    case DecryptFlag::NameNotRecognised:
        return {headline, u'(' + decryptMessage(DecryptResult::NameNotRecognised) + u')'};
    case DecryptFlag::OtherFailure: {
        // The reason of the most recent failure: unexpected only when its cause is unknown.
        const auto last = std::find_if(summary.files.rbegin(), summary.files.rend(),
                                       [](const DecryptReport& r) { return r.result == DecryptResult::Failed; });
        const bool known = last != summary.files.rend() && !causeText(last->cause).isEmpty();
        if (!known)
            return {headline, u'(' + decryptMessage(DecryptResult::Failed) + u')'};
        // Errors in part: most files may have been decrypted, so it says that some were not.
        return {headline, noneDecrypted ? u'(' + notDecryptedText() + u')'
                                        : QStringLiteral("(復号化できなかったファイルがあります)")};
    }
    }
    return {QStringLiteral("正常終了"), QString()};
}

}  // namespace zelm::runs
