#include "config/conf_folder.h"
#include "test_files.h"

#include <QTemporaryDir>
#include <QTest>

using namespace zelm;
using config::ConfFolder;
using config::ConfigError;

namespace {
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
        QTest::newRow("missing: made from the clock") << QByteArray("<missing>") << "20240309070503" << QByteArray("20240309070503");
        QTest::newRow("14 digits") << QByteArray("20231105141559") << "20231105141559" << QByteArray("20231105141559");
        QTest::newRow("with a line end") << QByteArray("20231105141559\n") << "20231105141559\n" << QByteArray("20231105141559\n");
        QTest::newRow("CR LF reads as one LF") << QByteArray("20231105141559\r\n") << "20231105141559\n" << QByteArray("20231105141559\r\n");
        QTest::newRow("several lines: the first") << QByteArray("20231105141559\r\nother\r\n") << "20231105141559\n"
                                                   << QByteArray("20231105141559\r\nother\r\n");
        QTest::newRow("empty: used and kept") << QByteArray("") << "" << QByteArray("");
        QTest::newRow("not readable text: replaced") << QByteArray("\x82") << "20240309070503" << QByteArray("20240309070503");
    }
    void key()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QByteArray, fileAfter);
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), windowsFormat);
        if (content != "<missing>")
            testfiles::write(conf.path("tt.hed"), content);
        QCOMPARE(conf.loadOrCreateKey(firstStart), key);
        QCOMPARE(testfiles::read(conf.path("tt.hed")), fileAfter);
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
