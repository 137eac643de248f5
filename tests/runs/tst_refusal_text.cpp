// What a run that does not start says, word for word, on a run window's
// error screen and in zelm-batch's one line: the same rule for both.
#include "runs/refusal_text.h"

#include <QDir>
#include <QTest>

using namespace zelm::runs;

Q_DECLARE_METATYPE(Admission)
Q_DECLARE_METATYPE(Listing)

namespace {

Listing withFiles(qsizetype count, const QString& name)
{
    Listing listing;
    for (qsizetype i = 0; i < count; ++i)
        listing.files.append(zelm::files::ListedFile::at(QStringLiteral("/d/") + name));
    return listing;
}

}  // namespace

class TestRefusalText : public QObject {
    Q_OBJECT
private slots:
    void eachRefusal_data()
    {
        QTest::addColumn<Listing>("listing");
        QTest::addColumn<bool>("encryption");
        QTest::addColumn<Admission>("admission");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("line");
        const QString aborted = QStringLiteral("中断されました");
        QTest::newRow("nothing to encrypt")
            << Listing{} << true << Admission::NothingListed << aborted
            << QStringLiteral("対象のファイル(.txt .csv .docx)がありません")
            << QStringLiteral("中断されました: 対象のファイル(.txt .csv .docx)がありません(D)");
        QTest::newRow("nothing to decrypt")
            << Listing{} << false << Admission::NothingListed << aborted
            << QStringLiteral("anファイル(.txt .csv .docx)がありません")
            << QStringLiteral("中断されました: anファイル(.txt .csv .docx)がありません(D)");
        QTest::newRow("201 files") << withFiles(201, QStringLiteral("a.txt")) << true << Admission::TooManyFiles
                                   << QStringLiteral("ファイル数エラー")
                                   << QStringLiteral("同時選択は200ファイルまでです")
                                   << QStringLiteral("ファイル数エラー: 同時選択は200ファイルまでです");
        QTest::newRow("one file of no an name")
            << withFiles(1, QStringLiteral("an_notes.txt")) << false << Admission::NotAnEncryptedName << QString()
            << QStringLiteral("anファイルではありません")
            << QStringLiteral("anファイルではありません: ") +
                   QDir::toNativeSeparators(QStringLiteral("/d/an_notes.txt"));
        QTest::newRow("folder not read whole")
            << Listing{.unreadable = QStringLiteral("Permission denied")} << true << Admission::FolderUnreadable
            << aborted << QStringLiteral("フォルダーを読み込めませんでした")
            << QStringLiteral("中断されました: フォルダーを読み込めませんでした(D): Permission denied");
        QTest::newRow("folder not writable")
            << Listing{.unwritable = QStringLiteral("/d: Permission denied")} << false << Admission::FolderUnwritable
            << aborted << QStringLiteral("フォルダーに書き込めません(/d: Permission denied)")
            << QStringLiteral("中断されました: フォルダーに書き込めません(/d: Permission denied)");
    }
    void eachRefusal()
    {
        QFETCH(Listing, listing);
        QFETCH(bool, encryption);
        QFETCH(Admission, admission);
        QFETCH(QString, heading);
        QFETCH(QString, reason);
        QFETCH(QString, line);
        QCOMPARE(admissionOf(listing, encryption), admission);
        const RefusalText text = refusalText(admission, listing, encryption, QStringLiteral("D"));
        QCOMPARE(text.heading, heading);
        QCOMPARE(text.reason, reason);
        QCOMPARE(text.line, line);
    }
};

QTEST_APPLESS_MAIN(TestRefusalText)
#include "tst_refusal_text.moc"
