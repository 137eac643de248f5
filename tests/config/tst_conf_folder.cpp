#include "config/conf_folder.h"
#include "test_files.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zelm;
using config::ConfFolder;
using config::ConfigError;

namespace {

// A disk that takes `budget` bytes and then fails, or (with `silentlyChanges`)
// one that takes everything but stores other bytes.
class FaultySaver final : public config::FileSaver {
public:
    explicit FaultySaver(qint64 budget, bool silentlyChanges = false) : budget_(budget), silentlyChanges_(silentlyChanges) {}

protected:
    qint64 writeChunk(QIODevice& device, const char* data, qint64 size) override
    {
        if (silentlyChanges_)
            return device.write(QByteArray(size, '7')) == size ? size : -1;
        if (budget_ <= 0)
            return -1;
        const qint64 now = qMin(size, budget_);
        budget_ -= now;
        return device.write(data, now);
    }

private:
    qint64 budget_;
    bool silentlyChanges_;
};

const text::TextFormat windowsFormat{text::Encoding::Cp932, QStringLiteral("\r\n")};
const text::TextFormat unixFormat{text::Encoding::Utf8, QStringLiteral("\n")};
const QDateTime firstStart(QDate(2024, 3, 9), QTime(7, 5, 3));
}  // namespace

class TestConfFolder : public QObject {
    Q_OBJECT
private slots:
    void key_data()
    {
        QTest::addColumn<QByteArray>("content");  // "<missing>" for no file
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("fileAfter");
        QTest::addColumn<QByteArray>("kept");  // the old file kept beside it; null: none
        const QByteArray none;
        QTest::newRow("missing: made from the clock") << QByteArray("<missing>") << "20240309070503" << QByteArray("20240309070503") << none;
        QTest::newRow("14 digits") << QByteArray("20231105141559") << "20231105141559" << QByteArray("20231105141559") << none;
        QTest::newRow("with a line end") << QByteArray("20231105141559\n") << "20231105141559\n" << QByteArray("20231105141559\n") << none;
        QTest::newRow("CR LF reads as one LF") << QByteArray("20231105141559\r\n") << "20231105141559\n" << QByteArray("20231105141559\r\n") << none;
        QTest::newRow("several lines: the first") << QByteArray("20231105141559\r\nother\r\n") << "20231105141559\n"
                                                   << QByteArray("20231105141559\r\nother\r\n") << none;
        QTest::newRow("byte-order mark before the digits ignored")
            << QByteArray("\xEF\xBB\xBF" "20231105141559") << "20231105141559" << QByteArray("\xEF\xBB\xBF" "20231105141559") << none;
        QTest::newRow("empty: used and kept") << QByteArray("") << "" << QByteArray("") << none;
        QTest::newRow("not readable text: kept aside, then replaced")
            << QByteArray("\x82") << "20240309070503" << QByteArray("20240309070503") << QByteArray("\x82");
    }
    void key()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QByteArray, fileAfter);
        QFETCH(QByteArray, kept);
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), windowsFormat);
        if (content != "<missing>")
            testfiles::write(conf.path("tt.hed"), content);
        const config::LoadedKey loaded = conf.loadOrCreateKey(firstStart);
        QCOMPARE(loaded.text, key);
        QCOMPARE(testfiles::read(conf.path("tt.hed")), fileAfter);
        if (kept.isNull()) {
            QCOMPARE(loaded.unreadableKeptAs, QString());
            QCOMPARE(testfiles::names(dir.path()), QStringList{"tt.hed"});
        } else {
            QCOMPARE(loaded.unreadableKeptAs, conf.path("tt.hed.unreadable-20240309-070503"));
            QCOMPARE(testfiles::read(loaded.unreadableKeptAs), kept);
            QCOMPARE(testfiles::names(dir.path()), (QStringList{"tt.hed", "tt.hed.unreadable-20240309-070503"}));
        }
    }

    void newKeyIsReadableByItsOwnerOnly()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps the key private through the user's profile folder, not file modes");
#endif
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), unixFormat);
        conf.loadOrCreateKey(firstStart);
        QCOMPARE(QFileInfo(conf.path("tt.hed")).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
    }

    // Every write of the folder on a disk that fails: the old file stays
    // exactly as it was (or absent), nothing else is left, and the caller hears of it.
    void failedWritesLeaveTheOldFile_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("before");  // null: no file
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("silentlyChanged");
        QTest::newRow("ge setting") << "sys.hed" << QByteArray("note\nge:false") << 0 << false;
        QTest::newRow("result log") << "result.hed" << QByteArray("old.txt\n正常終了\n\n") << 1 << false;
        QTest::newRow("initial folder") << "dpath.hed" << QByteArray("/old/folder") << 2 << false;
        QTest::newRow("new key") << "tt.hed" << QByteArray() << 3 << false;
        QTest::newRow("new key that does not read back") << "tt.hed" << QByteArray() << 3 << true;
    }
    void failedWritesLeaveTheOldFile()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, before);
        QFETCH(int, operation);
        QFETCH(bool, silentlyChanged);
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), unixFormat, std::make_shared<FaultySaver>(3, silentlyChanged));
        if (!before.isNull())
            testfiles::write(conf.path(fileName), before);
        const std::function<void()> operations[] = {
            [&] { conf.turnGeOn(); },
            [&] { conf.writeResultLog({{QStringLiteral("new.txt"), QStringLiteral("正常終了")}}); },
            [&] { conf.storeInitialFolder(QStringLiteral("/a/new/folder")); },
            [&] { conf.loadOrCreateKey(firstStart); },
        };
        QVERIFY_THROWS_EXCEPTION(ConfigError, operations[operation]());
        if (silentlyChanged)
            return;  // the saver stored its own bytes; what matters is that the key was refused
        QCOMPARE(testfiles::read(conf.path(fileName)), before);
        QCOMPARE(testfiles::names(dir.path()), before.isNull() ? QStringList() : QStringList{fileName});
    }

    void keyNeitherReadableNorWritable()
    {
        QTemporaryDir dir;
        const ConfFolder conf(dir.filePath("no-such-folder"), windowsFormat);
        QVERIFY_THROWS_EXCEPTION(ConfigError, conf.loadOrCreateKey(firstStart));
    }

    void geTokens_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("turnOn");
        QTest::addColumn<bool>("readsOn");
        QTest::addColumn<QString>("after");
        QTest::newRow("on: false becomes true") << "ge:false" << true << false << "ge:true";
        QTest::newRow("on: two false tokens, text kept") << "x ge:false\nge:false y" << true << false << "x ge:true\nge:true y";
        QTest::newRow("on: already on") << "ge:true" << true << true << "ge:true";
        QTest::newRow("off: true becomes false") << "note\nge:true" << false << true << "note\nge:false";
        QTest::newRow("both tokens: on, unchanged by off") << "ge:true ge:false" << false << true << "ge:true ge:false";
        QTest::newRow("both tokens: unchanged by on") << "ge:true ge:false" << true << true << "ge:true ge:false";
        QTest::newRow("neither: off, unchanged by on") << "nothing here" << true << false << "nothing here";
        QTest::newRow("inside a longer word") << "xxge:truexx" << false << true << "xxge:falsexx";
    }
    void geTokens()
    {
        QFETCH(QString, content);
        QFETCH(bool, turnOn);
        QFETCH(bool, readsOn);
        QFETCH(QString, after);
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), windowsFormat);
        const QByteArray before = text::encode(text::withLineEnds(content, u"\r\n"), text::Encoding::Cp932);
        testfiles::write(conf.path("sys.hed"), before);
        QCOMPARE(conf.readGeSetting(), readsOn);
        turnOn ? conf.turnGeOn() : conf.turnGeOff();
        const QByteArray expected = text::encode(text::withLineEnds(after, u"\r\n"), text::Encoding::Cp932);
        QCOMPARE(testfiles::read(conf.path("sys.hed")), expected);
    }

    void geMissing()
    {
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), unixFormat);
        QVERIFY_THROWS_EXCEPTION(ConfigError, conf.readGeSetting());
        QVERIFY_THROWS_EXCEPTION(ConfigError, conf.turnGeOn());
        QVERIFY(!QFile::exists(conf.path("sys.hed")));
    }

    void initialFolder()
    {
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), windowsFormat);
        QVERIFY(!conf.readInitialFolder().has_value());
        conf.storeInitialFolder(QStringLiteral("C:/Users/山田/書類"));
        QCOMPARE(testfiles::read(conf.path("dpath.hed")), text::encode(QStringLiteral("C:/Users/山田/書類"), text::Encoding::Cp932));
        QCOMPARE(conf.readInitialFolder(), QStringLiteral("C:/Users/山田/書類"));
        conf.storeInitialFolder(QString());  // a cancelled choice
        QVERIFY(QFile::exists(conf.path("dpath.hed")));
        QCOMPARE(conf.readInitialFolder(), QString(""));
        testfiles::write(conf.path("dpath.hed"), "D:/first\r\nD:/second");
        QCOMPARE(conf.readInitialFolder(), QStringLiteral("D:/first"));
    }

    void resultLog()
    {
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), windowsFormat);
        QVERIFY_THROWS_EXCEPTION(ConfigError, conf.readResultLog());
        conf.writeResultLog({{QStringLiteral("a.txt"), QStringLiteral("正常終了")},
                             {QStringLiteral("한.csv"), QStringLiteral("予期せぬエラー")},
                             {QStringLiteral("c.docx"), QStringLiteral("正常終了")}});
        const QByteArray expected = text::encode(QStringLiteral("a.txt\r\n正常終了\r\n\r\n?.csv\r\n予期せぬエラー\r\n\r\nc.docx\r\n正常終了\r\n\r\n"),
                                                 text::Encoding::Cp932);
        QCOMPARE(testfiles::read(conf.path("result.hed")), expected);
        QCOMPARE(conf.readResultLog().count(u'\n'), 9);
    }

    void helpTextMissing()
    {
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), unixFormat);
        QVERIFY_THROWS_EXCEPTION(ConfigError, conf.readHelpBytes(QStringLiteral("readme.txt")));
    }
};

QTEST_APPLESS_MAIN(TestConfFolder)
#include "tst_conf_folder.moc"
