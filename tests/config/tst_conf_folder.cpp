#include "config/conf_folder.h"
#include "filling_disk.h"
#include "runs/run_types.h"
#include "test_files.h"

#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <utility>

using namespace zelm;
using config::ConfFolder;
using config::ConfigError;

namespace {
// A file of the folder by its name, as the tests write and read it.
QString inConf(const ConfFolder& conf, const QString& fileName)
{
    return conf.folder() + u'/' + fileName;
}

// A disk that takes everything but stores other bytes.
class ChangingDisk final : public config::FileSaver {
protected:
    // Reports full success, so a check of the write result alone finds nothing wrong. A key saved
    // this way becomes fourteen sevens, itself a well-formed key, so only comparing it with the
    // intended bytes reveals the change.
    qint64 writeChunk(QIODevice& device, const char*, qint64 size) override
    {
        return device.write(QByteArray(size, '7')) == size ? size : -1;
    }
};

// Another start of the program (a second window, a script) that makes its
// key while this one is saving its own: the other key lands in tt.hed first.
class RacingStart final : public config::FileSaver {
public:
    // Also the switch: while it is empty the saver writes normally. It is set after the ConfFolder
    // exists, because the path comes from conf.path().
    QString keyPath;
    QByteArray otherKey;

protected:
    qint64 writeChunk(QIODevice& device, const char* data, qint64 size) override
    {
        // The other key is written during the save, when ConfFolder has already found no tt.hed.
        // Clearing the path makes this happen once, even if the data comes in several chunks.
        if (!keyPath.isEmpty()) {
            testfiles::write(keyPath, otherKey);
            keyPath.clear();
        }
        return device.write(data, size);
    }
};

// A symbolic link at `link` to `target`; false where the system gives none
// (Windows without the right to make one).
bool makeSymlink(const QString& target, const QString& link)
{
    std::error_code error;
    std::filesystem::create_symlink(QFile::encodeName(target).toStdString(), QFile::encodeName(link).toStdString(),
                                    error);
    return !error;
}

const text::TextFormat windowsFormat{text::Encoding::Cp932, QStringLiteral("\r\n")};
const text::TextFormat unixFormat{text::Encoding::Utf8, QStringLiteral("\n")};
const QDateTime firstStart(QDate(2024, 3, 9), QTime(7, 5, 3));
// The cipher's rule for a key text, as both front ends pass it.
const config::KeyCheck givesKey = runs::givesKeyParams;
// Full-width digits, as an input method types them.
const QString fullWidthKey = QStringLiteral("２０２７０１０２００５６２２");
}  // namespace

class TestConfFolder : public QObject {
    Q_OBJECT
private slots:
    void key_data()
    {
        QTest::addColumn<QByteArray>("content");  // "<missing>" for no file
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("unusualForm");     // more in the file than the 14 digits: the user is told
        QTest::addColumn<QString>("earlierText");  // the key as the first line with its line end read, where it differs
        QTest::addColumn<QByteArray>("fileAfter");
        QTest::addColumn<QByteArray>("kept");  // the old file kept beside it; null: none
        const QByteArray none;
        const QString digits = "20231105141559";
        QTest::newRow("missing: made from the clock") << QByteArray("<missing>") << "20240309070503" << false
                                                      << QString() << QByteArray("20240309070503") << none;
        QTest::newRow("14 digits") << QByteArray("20231105141559") << digits << false << QString()
                                   << QByteArray("20231105141559") << none;
        QTest::newRow("with a line end") << QByteArray("20231105141559\n") << digits << true << digits + "\n"
                                         << QByteArray("20231105141559\n") << none;
        QTest::newRow("CR LF reads as one LF") << QByteArray("20231105141559\r\n") << digits << true << digits + "\n"
                                               << QByteArray("20231105141559\r\n") << none;
        QTest::newRow("several lines: the first")
            << QByteArray("20231105141559\r\nother\r\n") << digits << true << digits + "\n"
            << QByteArray("20231105141559\r\nother\r\n") << none;
        QTest::newRow("spaces around the digits")
            << QByteArray(" 20231105141559\t \r\n") << digits << true << " " + digits + "\t \n"
            << QByteArray(" 20231105141559\t \r\n") << none;
        QTest::newRow("byte-order mark before the digits") << QByteArray("\xEF\xBB\xBF"
                                                                         "20231105141559")
                                                           << digits << true << QString()
                                                           << QByteArray("\xEF\xBB\xBF"
                                                                         "20231105141559")
                                                           << none;
        const QByteArray notepad = QByteArray("\xFF\xFE", 2) +
                                   QByteArray::fromRawData(reinterpret_cast<const char*>(u"20231105141559\r\n"), 32);
        QTest::newRow("UTF-16 as Notepad saves it") << notepad << digits << true << QString() << notepad << none;
        // A file that gives no key, whatever its form or encoding, is kept
        // aside and replaced: used as read, it would stop every run.
        const QString made = "20240309070503";
        const QByteArray madeBytes = made.toLatin1();
        const auto keptAside = [&](const char* name, const QByteArray& content) {
            QTest::newRow(name) << content << made << false << QString() << madeBytes << content;
        };
        keptAside("not readable text", QByteArray("\x82"));
        keptAside("full-width digits in UTF-8", fullWidthKey.toUtf8());
        keptAside("full-width digits in CP932", QByteArray("\x82\x51\x82\x4F\x82\x51\x82\x56\x82\x4F\x82\x50"
                                                           "\x82\x4F\x82\x51\x82\x4F\x82\x4F\x82\x54\x82\x55"
                                                           "\x82\x51\x82\x51"));
        keptAside("a letter where the rotation is read", QByteArray("202701020O5622"));
        keptAside("a letter among the digits, with a line end", QByteArray("2023110514155x\n"));
        keptAside("13 digits and a letter", QByteArray("202701020056x2"));
        keptAside("empty", QByteArray(""));
        keptAside("only a line end", QByteArray("\r\n"));
        // A text that gives key parameters stays the key, as earlier versions read it.
        QTest::newRow("13 digits: as read") << QByteArray("2027010200562") << "2027010200562" << false << QString()
                                            << QByteArray("2027010200562") << none;
        QTest::newRow("a letter where nothing is read: as read")
            << QByteArray("2027O102005622") << "2027O102005622" << false << QString() << QByteArray("2027O102005622")
            << none;
    }
    void key()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(bool, unusualForm);
        QFETCH(QString, earlierText);
        QFETCH(QByteArray, fileAfter);
        QFETCH(QByteArray, kept);
        // Alike whatever the platform's encoding: CP932 as on Japanese Windows, or UTF-8.
        for (const text::TextFormat& format : {windowsFormat, unixFormat}) {
            QTemporaryDir dir;
            const ConfFolder conf(dir.path(), format);
            if (content != "<missing>")
                testfiles::write(inConf(conf, "tt.hed"), content);
            const config::LoadedKey loaded = conf.loadOrCreateKey(firstStart, givesKey);
            QCOMPARE(loaded.text, key);
            QCOMPARE(loaded.unusualForm, unusualForm);
            QCOMPARE(loaded.earlierText, earlierText);
            QCOMPARE(loaded.made, !kept.isNull() || content == "<missing>");
            QCOMPARE(testfiles::read(inConf(conf, "tt.hed")), fileAfter);
            if (kept.isNull()) {
                QCOMPARE(loaded.unreadableKeptAs, QString());
                QCOMPARE(testfiles::names(dir.path()), QStringList{"tt.hed"});
            } else {
                QCOMPARE(loaded.unreadableKeptAs, inConf(conf, "tt.hed.unreadable-20240309-070503"));
                QCOMPARE(testfiles::read(loaded.unreadableKeptAs), kept);
                QCOMPARE(testfiles::names(dir.path()), (QStringList{"tt.hed", "tt.hed.unreadable-20240309-070503"}));
            }
        }
    }

    // What a key file holds besides its digits, as read in either of the
    // platforms' encodings: what the user is told of it.
    void keyFileExtras_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("extras");  // of: utf16, mark, spaces, line end, more lines
        const auto utf16 = [](const char16_t* text, qsizetype size) {
            return QByteArray("\xFF\xFE", 2) +
                   QByteArray(reinterpret_cast<const char*>(text), size * static_cast<qsizetype>(sizeof(char16_t)));
        };
        QTest::newRow("the digits alone") << QByteArray("20231105141559") << QStringList{};
        QTest::newRow("a line end") << QByteArray("20231105141559\r\n") << QStringList{"line end"};
        QTest::newRow("a mark alone") << QByteArray("\xEF\xBB\xBF"
                                                    "20231105141559")
                                      << QStringList{"mark"};
        QTest::newRow("a mark and a line end") << QByteArray("\xEF\xBB\xBF"
                                                             "20231105141559\n")
                                               << QStringList{"mark", "line end"};
        QTest::newRow("spaces before") << QByteArray("\t 20231105141559") << QStringList{"spaces"};
        QTest::newRow("a space after, then a line end")
            << QByteArray("20231105141559 \r\n") << QStringList{"spaces", "line end"};
        QTest::newRow("blank lines after") << QByteArray("20231105141559\r\n\r\n") << QStringList{"line end"};
        QTest::newRow("a line of spaces after")
            << QByteArray("20231105141559\n  ") << QStringList{"spaces", "line end"};
        QTest::newRow("a second line") << QByteArray("20231105141559\nmemo") << QStringList{"line end", "more lines"};
        QTest::newRow("UTF-16") << utf16(u"20231105141559", 14) << QStringList{"utf16"};
        QTest::newRow("UTF-16 with a line end") << utf16(u"20231105141559\r\n", 16) << QStringList{"utf16", "line end"};
    }
    void keyFileExtras()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, extras);
        for (const text::TextFormat& format : {windowsFormat, unixFormat}) {
            QTemporaryDir dir;
            const ConfFolder conf(dir.path(), format);
            testfiles::write(inConf(conf, "tt.hed"), content);
            const config::LoadedKey loaded = conf.loadOrCreateKey(firstStart, givesKey);
            QCOMPARE(loaded.text, QStringLiteral("20231105141559"));
            QCOMPARE(loaded.unusualForm, !extras.isEmpty());
            QStringList found;
            const config::KeyFileExtras& e = loaded.extras;
            for (const auto& [name, set] :
                 {std::pair{"utf16", e.utf16}, std::pair{"mark", e.byteOrderMark}, std::pair{"spaces", e.spaces},
                  std::pair{"line end", e.lineEnd}, std::pair{"more lines", e.moreLines}})
                if (set)
                    found.append(QString::fromLatin1(name));
            QCOMPARE(found, extras);
        }
    }

    // A key file in an unusual form is told of once: a later start that
    // finds the same form says nothing, and the file stays as it is (files
    // encrypted under its earlier reading still need it so). What is
    // remembered holds no digit of the key.
    void keyFormToldOnce()
    {
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), windowsFormat);
        testfiles::write(inConf(conf, "tt.hed"), "20231105141559\r\n");
        const config::LoadedKey first = conf.loadOrCreateKey(firstStart, givesKey);
        QVERIFY(first.unusualForm);
        QVERIFY(!first.formTold);
        QVERIFY(!conf.loadOrCreateKey(firstStart, givesKey).formTold);  // not yet remembered
        conf.rememberKeyFormTold(first);
        QCOMPARE(testfiles::read(inConf(conf, "tt.hed.form-told")), QByteArray("##############\r\n"));
        QVERIFY(conf.loadOrCreateKey(firstStart, givesKey).formTold);
        QCOMPARE(testfiles::read(inConf(conf, "tt.hed")), QByteArray("20231105141559\r\n"));
        // Another form is told of again.
        testfiles::write(inConf(conf, "tt.hed"), "\xEF\xBB\xBF"
                                                 "20231105141559");
        const config::LoadedKey marked = conf.loadOrCreateKey(firstStart, givesKey);
        QVERIFY(marked.unusualForm);
        QVERIFY(!marked.formTold);
    }

    // The key files kept aside, each with the key made in its place (the
    // moment in its name), the most recent first; other names are none of them.
    void keptKeys()
    {
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), windowsFormat);
        QVERIFY(conf.keptKeys().isEmpty());
        testfiles::write(inConf(conf, "tt.hed"), "");
        conf.loadOrCreateKey(firstStart, givesKey);
        testfiles::write(inConf(conf, "tt.hed"), "\x82");
        const QDateTime nextDay(QDate(2024, 3, 10), QTime(8, 0, 0));
        conf.loadOrCreateKey(nextDay, givesKey);
        testfiles::write(inConf(conf, "tt.hed.unreadable-notes"), "mine");
        const QList<ConfFolder::KeptKey> kept = conf.keptKeys();
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[0].path, inConf(conf, "tt.hed.unreadable-20240310-080000"));
        QCOMPARE(kept[0].replacedBy, QStringLiteral("20240310080000"));
        QCOMPARE(testfiles::read(inConf(conf, "tt.hed")), QByteArray("20240310080000"));
        QCOMPARE(kept[1].path, inConf(conf, "tt.hed.unreadable-20240309-070503"));
        QCOMPARE(kept[1].replacedBy, QStringLiteral("20240309070503"));
    }

    // Two first starts at once: whoever saves second must not replace the key
    // that the first may already have encrypted with; it uses that key.
    void keyMadeMeanwhileByAnotherStartIsUsed()
    {
        QTemporaryDir dir;
        auto racing = std::make_shared<RacingStart>();
        const ConfFolder conf(dir.path(), windowsFormat, racing);
        racing->keyPath = inConf(conf, "tt.hed");
        racing->otherKey = "20240309070459";
        const config::LoadedKey loaded = conf.loadOrCreateKey(firstStart, givesKey);
        QCOMPARE(loaded.text, QStringLiteral("20240309070459"));
        QCOMPARE(loaded.unreadableKeptAs, QString());
        QCOMPARE(testfiles::read(inConf(conf, "tt.hed")), QByteArray("20240309070459"));
        QCOMPARE(testfiles::names(dir.path()), QStringList{"tt.hed"});
    }

    // An unreadable key kept aside, and then no room for the new one: the
    // failure still says where the old key went.
    void keptKeyIsNamedWhenTheNewOneCannotBeSaved()
    {
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), windowsFormat, std::make_shared<FillingDisk<config::FileSaver>>(0));
        testfiles::write(inConf(conf, "tt.hed"), "\x82");
        try {
            conf.loadOrCreateKey(firstStart, givesKey);
            QFAIL("a key was had");
        } catch (const config::KeyNotSaved& error) {
            QCOMPARE(error.unreadableKeptAs, inConf(conf, "tt.hed.unreadable-20240309-070503"));
            QCOMPARE(testfiles::read(error.unreadableKeptAs), QByteArray("\x82"));
        }
    }

    void newKeyIsReadableByItsOwnerOnly()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows keeps the key private through the user's profile folder, not file modes");
#endif
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), unixFormat);
        conf.loadOrCreateKey(firstStart, givesKey);
        QCOMPARE(QFileInfo(inConf(conf, "tt.hed")).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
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
        std::shared_ptr<config::FileSaver> disk = std::make_shared<FillingDisk<config::FileSaver>>(3);
        if (silentlyChanged)
            disk = std::make_shared<ChangingDisk>();
        const ConfFolder conf(dir.path(), unixFormat, disk);
        if (!before.isNull())
            testfiles::write(inConf(conf, fileName), before);
        const std::function<void()> operations[] = {
            [&] { conf.turnGeOn(); },
            [&] {
                conf.writeResultLog({{QStringLiteral("new.txt"), QStringLiteral("正常終了")}});
            },
            [&] { conf.storeInitialFolder(QStringLiteral("/a/new/folder")); },
            [&] { conf.loadOrCreateKey(firstStart, givesKey); },
        };
        try {
            operations[operation]();
            QFAIL("the write was taken for a success");
        } catch (const ConfigError& error) {
            // The cause the user is told at start-up (runs::keyNotLoadedNotice).
            QCOMPARE(error.cause(),
                     silentlyChanged ? config::ConfigCause::KeyNotReadBack : config::ConfigCause::NotSaved);
        }
        if (silentlyChanged)
            return;  // the saver stored its own bytes; what matters is that the key was refused
        QCOMPARE(testfiles::read(inConf(conf, fileName)), before);
        QCOMPARE(testfiles::names(dir.path()), before.isNull() ? QStringList() : QStringList{fileName});
    }

    // Someone who may write in conf/ plants links there to files elsewhere.
    // No write of the folder goes through one: the link is replaced by a file
    // of the folder's own, or the write is refused, and the file it names is
    // never changed nor made.
    void linksAreNeverWrittenThrough_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("operation");       // as in failedWritesLeaveTheOldFile
        QTest::addColumn<QByteArray>("outside");  // the file the link names; null: none (a dangling link)
        QTest::addColumn<QByteArray>("after");    // conf's own file afterwards; null: refused, the link stays
        const QByteArray refused;
        const QByteArray log = "new.txt\n正常終了\n\n";
        QTest::newRow("result log over a link") << "result.hed" << 1 << QByteArray("my notes\n") << log;
        QTest::newRow("result log over a dangling link") << "result.hed" << 1 << QByteArray() << log;
        QTest::newRow("initial folder over a link")
            << "dpath.hed" << 2 << QByteArray("my notes\n") << QByteArray("/a/new/folder");
        QTest::newRow("initial folder over a dangling link")
            << "dpath.hed" << 2 << QByteArray() << QByteArray("/a/new/folder");
        QTest::newRow("ge setting through a link: refused")
            << "sys.hed" << 0 << QByteArray("shared settings ge:false") << refused;
        QTest::newRow("key over a link to a file that is no key")
            << "tt.hed" << 3 << QByteArray("\x82 not a key") << QByteArray("20240309070503");
        QTest::newRow("key over a dangling link") << "tt.hed" << 3 << QByteArray() << QByteArray("20240309070503");
        QTest::newRow("key's form told, over a link")
            << "tt.hed.form-told" << 4 << QByteArray("my notes\n") << QByteArray("##-##");
    }
    void linksAreNeverWrittenThrough()
    {
        QFETCH(QString, fileName);
        QFETCH(int, operation);
        QFETCH(QByteArray, outside);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const ConfFolder conf(dir.path(), unixFormat);
        const QString target = elsewhere.filePath("target");
        if (!outside.isNull())
            testfiles::write(target, outside);
        if (!makeSymlink(target, inConf(conf, fileName)))
            QSKIP("this system makes no symbolic links here");
        const std::function<void()> operations[] = {
            [&] { conf.turnGeOn(); },
            [&] {
                conf.writeResultLog({{QStringLiteral("new.txt"), QStringLiteral("正常終了")}});
            },
            [&] { conf.storeInitialFolder(QStringLiteral("/a/new/folder")); },
            [&] { conf.loadOrCreateKey(firstStart, givesKey); },
            [&] {
                config::LoadedKey told;
                told.form = "##-##";
                conf.rememberKeyFormTold(told);
            },
        };
        if (after.isNull()) {
            QVERIFY_THROWS_EXCEPTION(ConfigError, operations[operation]());
            QVERIFY(QFileInfo(inConf(conf, fileName)).isSymLink());
        } else {
            operations[operation]();
            QVERIFY(!QFileInfo(inConf(conf, fileName)).isSymLink());
            QCOMPARE(testfiles::read(inConf(conf, fileName)), after);
        }
        if (outside.isNull())
            QVERIFY(!QFileInfo::exists(target));
        else
            QCOMPARE(testfiles::read(target), outside);
        QCOMPARE(testfiles::names(elsewhere.path()), outside.isNull() ? QStringList() : QStringList{"target"});
    }

    // A file saved again keeps the permissions its owner gave it.
    void savedFileKeepsItsPermissions()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows gives a file its folder's rights, not file modes");
#endif
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), unixFormat);
        testfiles::write(inConf(conf, "result.hed"), "old\n");
        const auto mine = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QVERIFY(QFile::setPermissions(inConf(conf, "result.hed"), mine));
        conf.writeResultLog({{QStringLiteral("new.txt"), QStringLiteral("正常終了")}});
        QCOMPARE(testfiles::read(inConf(conf, "result.hed")), QByteArray("new.txt\n正常終了\n\n"));
        QCOMPARE(QFileInfo(inConf(conf, "result.hed")).permissions(), mine);
    }

    // The name an unreadable key is kept under, planted as a link: the key
    // is kept under the next name, and the file the link names is untouched.
    void keptKeyNeverGoesThroughALink()
    {
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        const ConfFolder conf(dir.path(), unixFormat);
        testfiles::write(inConf(conf, "tt.hed"), "\x82");
        const QString target = elsewhere.filePath("target");
        testfiles::write(target, "precious");
        if (!makeSymlink(target, inConf(conf, "tt.hed.unreadable-20240309-070503")))
            QSKIP("this system makes no symbolic links here");
        const config::LoadedKey loaded = conf.loadOrCreateKey(firstStart, givesKey);
        QCOMPARE(loaded.unreadableKeptAs, inConf(conf, "tt.hed.unreadable-20240309-070503-2"));
        QCOMPARE(testfiles::read(loaded.unreadableKeptAs), QByteArray("\x82"));
        QCOMPARE(testfiles::read(inConf(conf, "tt.hed")), QByteArray("20240309070503"));
        QCOMPARE(testfiles::read(target), QByteArray("precious"));
    }

    void keyNeitherReadableNorWritable()
    {
        QTemporaryDir dir;
        const ConfFolder conf(dir.filePath("no-such-folder"), windowsFormat);
        QVERIFY_THROWS_EXCEPTION(ConfigError, conf.loadOrCreateKey(firstStart, givesKey));
    }

    void geTokens_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("turnOn");
        QTest::addColumn<bool>("readsOn");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("on: false becomes true") << QByteArray("ge:false") << true << false << QByteArray("ge:true");
        QTest::newRow("on: two false tokens, text kept")
            << QByteArray("x ge:false\r\nge:false y") << true << false << QByteArray("x ge:true\r\nge:true y");
        QTest::newRow("on: already on") << QByteArray("ge:true") << true << true << QByteArray("ge:true");
        QTest::newRow("off: true becomes false")
            << QByteArray("note\r\nge:true") << false << true << QByteArray("note\r\nge:false");
        QTest::newRow("off: Japanese beside the token kept")
            << QByteArray("\x97\x5C ge:true") << false << true << QByteArray("\x97\x5C ge:false");
        QTest::newRow("both tokens: on, unchanged by off")
            << QByteArray("ge:true ge:false") << false << true << QByteArray("ge:true ge:false");
        QTest::newRow("both tokens: unchanged by on")
            << QByteArray("ge:true ge:false") << true << true << QByteArray("ge:true ge:false");
        QTest::newRow("neither: off, unchanged by on")
            << QByteArray("nothing here") << true << false << QByteArray("nothing here");
        QTest::newRow("inside a longer word")
            << QByteArray("xxge:truexx") << false << true << QByteArray("xxge:falsexx");
        // The user's own text, in the encoding an editor saved it in: kept in it.
        QTest::newRow("UTF-8 with its mark: kept so")
            << QByteArray("\xEF\xBB\xBF") + QStringLiteral("設定 ge:false").toUtf8() << true << false
            << QByteArray("\xEF\xBB\xBF") + QStringLiteral("設定 ge:true").toUtf8();
        QTest::newRow("UTF-8 without a mark, not CP932: kept so")
            << QStringLiteral("設定 ge:true").toUtf8() << false << true << QStringLiteral("設定 ge:false").toUtf8();
    }
    void geTokens()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, turnOn);
        QFETCH(bool, readsOn);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), windowsFormat);
        testfiles::write(inConf(conf, "sys.hed"), content);
        QCOMPARE(conf.readGeSetting(), readsOn);
        turnOn ? conf.turnGeOn() : conf.turnGeOff();
        QCOMPARE(testfiles::read(inConf(conf, "sys.hed")), after);
    }

    void geMissing()
    {
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), unixFormat);
        QVERIFY_THROWS_EXCEPTION(ConfigError, conf.readGeSetting());
        QVERIFY_THROWS_EXCEPTION(ConfigError, conf.turnGeOn());
        QVERIFY(!QFile::exists(inConf(conf, "sys.hed")));
    }

    void initialFolder()
    {
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), windowsFormat);
        QVERIFY(!conf.readInitialFolder().has_value());
        conf.storeInitialFolder(QStringLiteral("C:/Users/山田/書類"));
        QCOMPARE(testfiles::read(inConf(conf, "dpath.hed")), "C:/Users/" + cp932bytes::yamadaShorui);
        QCOMPARE(conf.readInitialFolder(), QStringLiteral("C:/Users/山田/書類"));
        conf.storeInitialFolder(QString());  // a cancelled choice
        QVERIFY(QFile::exists(inConf(conf, "dpath.hed")));
        QCOMPARE(conf.readInitialFolder(), QString(""));
        testfiles::write(inConf(conf, "dpath.hed"), "D:/first\r\nD:/second");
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
        // A name CP932 cannot hold: the whole log in UTF-8 with its mark, read back by it.
        const QString expected =
            QStringLiteral("a.txt\r\n正常終了\r\n\r\n한.csv\r\n予期せぬエラー\r\n\r\nc.docx\r\n正常終了\r\n\r\n");
        QCOMPARE(testfiles::read(inConf(conf, "result.hed")), "\xEF\xBB\xBF" + expected.toUtf8());
        QCOMPARE(conf.readResultLog(), QString(expected).replace("\r\n", "\n"));
    }

    // The names a folder holds, in a log or as the initial folder: what the
    // platform's encoding (CP932 here) cannot hold is written as UTF-8 with
    // its byte-order mark and comes back whole; what it holds keeps the
    // platform's bytes, as every earlier reader expects them.
    void namesBeyondThePlatformEncoding_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("cp932");  // the name's CP932 bytes; null: CP932 cannot hold it
        for (const char* file : {"result.hed", "dpath.hed"}) {
            QTest::addRow("%s: Hangul", file) << file << QStringLiteral("한글메모.txt") << QByteArray();
            QTest::addRow("%s: a surname above U+FFFF", file)
                << file << QString::fromUcs4(U"\U00020BB7") + QStringLiteral("野家の報告.txt") << QByteArray();
            QTest::addRow("%s: an accent", file) << file << QStringLiteral("Café_menu.txt") << QByteArray();
            QTest::addRow("%s: Japanese that CP932 holds", file)
                << file << QStringLiteral("山田/書類") << cp932bytes::yamadaShorui;
        }
    }
    void namesBeyondThePlatformEncoding()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, name);
        QFETCH(QByteArray, cp932);
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), windowsFormat);
        QString text;
        QString readBack;
        QByteArray platformBytes;
        if (fileName == u"result.hed") {
            conf.writeResultLog({{name, QStringLiteral("正常終了")}});
            text = name + QStringLiteral("\r\n正常終了\r\n\r\n");
            readBack = conf.readResultLog();
            platformBytes = cp932 + "\r\n" + cp932bytes::seijouShuuryou + "\r\n\r\n";
        } else {
            conf.storeInitialFolder(name);
            text = name;
            readBack = conf.readInitialFolder().value_or(QStringLiteral("<none>"));
            platformBytes = cp932;
        }
        QCOMPARE(readBack, QString(text).replace("\r\n", "\n"));
        QCOMPARE(testfiles::read(inConf(conf, fileName)),
                 cp932.isNull() ? "\xEF\xBB\xBF" + text.toUtf8() : platformBytes);
    }

    void helpTextMissing()
    {
        QTemporaryDir dir;
        const ConfFolder conf(dir.path(), unixFormat);
        try {
            conf.readHelpBytes(ConfFolder::HelpText::Manual);
            QFAIL("a missing help text was read");
        } catch (const ConfigError& error) {
            QCOMPARE(error.cause(), zelm::config::ConfigCause::Unreadable);
        }
    }

    // The names of the folder's files, as the design fixes them; nothing
    // outside the configuration folder writes them again.
    void fileNames()
    {
        const ConfFolder conf(QStringLiteral("c"), unixFormat);
        QCOMPARE(conf.keyPath(), QStringLiteral("c/tt.hed"));
        QCOMPARE(conf.initialFolderPath(), QStringLiteral("c/dpath.hed"));
        QCOMPARE(conf.geSettingPath(), QStringLiteral("c/sys.hed"));
        QCOMPARE(conf.resultLogPath(), QStringLiteral("c/result.hed"));
        QCOMPARE(conf.iconPath(), QStringLiteral("c/favicon.ico"));
        QCOMPARE(conf.helpTextPath(ConfFolder::HelpText::Manual), QStringLiteral("c/readme.txt"));
        QCOMPARE(conf.helpTextPath(ConfFolder::HelpText::EditorNotes), QStringLiteral("c/texteditor.txt"));
    }
};

// No application object is created, so the ConfFolder calls tested here have to work without one.
QTEST_APPLESS_MAIN(TestConfFolder)
#include "tst_conf_folder.moc"
