#include "files/output_writer.h"
#include "filling_disk.h"
#include "test_files.h"
#include "written_at_once.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using zelm::files::NameTooLong;
using zelm::files::OutputWriter;
using zelm::files::PathParts;
using zelm::files::WriteError;

namespace {

// A file system without a rename that refuses an existing target (FAT, exFAT,
// some network shares), and another run that takes a name just before we do.
class SeamWriter final : public OutputWriter {
public:
    using OutputWriter::OutputWriter;
    bool noReplaceRename = true;
    QString takenByAnotherRun;  // created the moment this name is tried
    // A share that says the rename onto a reservation was done when it was
    // not: the staged file is gone, and the name is empty (the reservation)
    // or free.
    bool renameOnlySaysSo = false;
    bool leaveReservation = false;
    // A file server that keeps names in 255 bytes of UTF-8 (a Linux NAS)
    // behind a client that allows 255 UTF-16 units (Windows): it refuses a
    // longer name as a file it cannot find.
    bool serverCountsBytes = false;
    // What a share's own settings (Samba's create mask, its archive attribute
    // shown as the owner's execute bit) add to a new file's mode.
    QFileDevice::Permissions shareWidensModesBy;
    // A group this user is not in (or a share that keeps its own): refused.
    bool refuseGroups = false;
    int groupsAsked = 0;  // calls that gave a staged file a group

protected:
    Placement renameNoReplace(const QString& from, const QString& to) override
    {
        if (serverCountsBytes && QFileInfo(to).fileName().toUtf8().size() > 255)
            throw WriteError("cannot name " + to.toStdString() + ": 指定されたファイルが見つかりません。");
        if (to == takenByAnotherRun)
            testfiles::write(to, "the other run's output");
        return noReplaceRename ? OutputWriter::renameNoReplace(from, to) : Placement::NoReplaceUnsupported;
    }
    void renameOntoReservation(const QString& from, const QString& to) override
    {
        if (!renameOnlySaysSo)
            return OutputWriter::renameOntoReservation(from, to);
        QFile::remove(from);
        if (!leaveReservation)
            QFile::remove(to);
    }
    bool createStaged(QFile& staged, QFileDevice::Permissions mode) override
    {
        const bool created = OutputWriter::createStaged(staged, mode);
        if (created && shareWidensModesBy)
            QFile::setPermissions(staged.fileName(), QFile::permissions(staged.fileName()) | shareWidensModesBy);
        return created;
    }
    bool giveGroup(QFile& staged, quint32 group) override
    {
        ++groupsAsked;
        return !refuseGroups && OutputWriter::giveGroup(staged, group);
    }
};

// Keeps what every reservation note said as it was written, and which of its
// names were already taken then; another run may take a name the moment a
// note names it.
class NoteRecorder final : public zelm::config::FileSaver {
public:
    struct Note {
        QStringList names;
        QStringList takenThen;
    };
    std::vector<Note> notes;
    QString takenByAnotherRunOnceNoted;

protected:
    qint64 writeChunk(QIODevice& device, const char* data, qint64 size) override
    {
        const auto* file = qobject_cast<QFile*>(&device);
        const bool note = file && file->fileName().endsWith(".name");
        Note written;
        if (note) {
            written.names = QString::fromUtf8(data, size).split(u'\n');
            for (const QString& name : std::as_const(written.names))
                if (QFileInfo::exists(QFileInfo(file->fileName()).dir().filePath(name)))
                    written.takenThen.append(name);
            notes.push_back(written);
        }
        const qint64 done = FileSaver::writeChunk(device, data, size);
        if (note && written.names.contains(takenByAnotherRunOnceNoted)) {
            testfiles::write(QFileInfo(file->fileName()).dir().filePath(takenByAnotherRunOnceNoted),
                             "the other run's output");
            takenByAnotherRunOnceNoted.clear();
        }
        return done;
    }
};

}  // namespace

class TestOutputWriter : public QObject {
    Q_OBJECT
private slots:
    void neverReplacesAFile_data()
    {
        QTest::addColumn<bool>("noReplaceRename");
        QTest::newRow("rename that refuses an existing target") << true;
        QTest::newRow("no such rename: the name is reserved first") << false;
    }
    void neverReplacesAFile()
    {
        QFETCH(bool, noReplaceRename);
        QTemporaryDir dir;
        const QString wanted = dir.filePath("an_x_2023-11-05_14-07-09.txt");
        SeamWriter writer;
        writer.noReplaceRename = noReplaceRename;
        QCOMPARE(writeAtOnce(writer, wanted, "first"), wanted);
        QCOMPARE(writeAtOnce(writer, wanted, "second"), dir.filePath("an_x_2023-11-05_14-07-09 (2).txt"));
        QCOMPARE(writeAtOnce(writer, wanted, "third"), dir.filePath("an_x_2023-11-05_14-07-09 (3).txt"));
        QCOMPARE(testfiles::read(wanted), QByteArray("first"));
        QCOMPARE(testfiles::read(dir.filePath("an_x_2023-11-05_14-07-09 (2).txt")), QByteArray("second"));
        QCOMPARE(testfiles::names(dir.path()).size(), 3);  // no temporary file left
        // Each a file like any other, no longer a hidden temporary one (Windows marks those).
        for (const QString& name : testfiles::names(dir.path()))
            QVERIFY2(!QFileInfo(dir.filePath(name)).isHidden(), qPrintable(name));
    }

    // Another run in the same folder takes the name between our look and our
    // rename: its file stays, and ours takes the next free name.
    void lostRaceTakesTheNextName_data() { neverReplacesAFile_data(); }
    void lostRaceTakesTheNextName()
    {
        QFETCH(bool, noReplaceRename);
        QTemporaryDir dir;
        const QString wanted = dir.filePath("fu_x_2023-11-05_14-07-09.txt");
        SeamWriter writer;
        writer.noReplaceRename = noReplaceRename;
        writer.takenByAnotherRun = wanted;
        QCOMPARE(writeAtOnce(writer, wanted, "ours"), dir.filePath("fu_x_2023-11-05_14-07-09 (2).txt"));
        QCOMPARE(testfiles::read(wanted), QByteArray("the other run's output"));
        QCOMPARE(testfiles::read(dir.filePath("fu_x_2023-11-05_14-07-09 (2).txt")), QByteArray("ours"));
        QCOMPARE(testfiles::names(dir.path()).size(), 2);
    }

    // Where names are reserved first, a group named together writes one note
    // that names all its first choices before it reserves any of them, and
    // removes it once the group is named. A name another run takes meanwhile
    // leaves that note, and the next name it tries has a note of its own, as
    // has an output without content: the group's note stays until the whole
    // group is named, and an empty output is no reservation to remove.
    void groupOfNamesHasOneNote_data()
    {
        QTest::addColumn<QByteArray>("secondBytes");
        QTest::addColumn<QString>("takenByAnotherRun");
        QTest::addColumn<QStringList>("secondNamed");
        QTest::addColumn<QList<QStringList>>("notes");      // the names of each note written, in turn
        QTest::addColumn<QList<QStringList>>("takenThen");  // ... those that existed then
        QTest::newRow("three outputs") << QByteArray("b") << QString() << QStringList{"an_b.txt"}
                                       << QList<QStringList>{{"an_a.txt", "an_b.txt", "an_c.txt"}}
                                       << QList<QStringList>{{}};
        QTest::newRow("a name taken by another run meanwhile")
            << QByteArray("b") << "an_b.txt" << QStringList{"an_b (2).txt"}
            << QList<QStringList>{{"an_a.txt", "an_b.txt", "an_c.txt"}, {"an_a.txt", "an_c.txt"}, {"an_b (2).txt"}}
            << QList<QStringList>{{}, {"an_a.txt"}, {}};
        QTest::newRow("an output without content")
            << QByteArray() << QString() << QStringList{"an_b.txt"}
            << QList<QStringList>{{"an_a.txt", "an_c.txt"}, {"an_b.txt"}} << QList<QStringList>{{}, {}};
    }
    void groupOfNamesHasOneNote()
    {
        QFETCH(QByteArray, secondBytes);
        QFETCH(QString, takenByAnotherRun);
        QFETCH(QStringList, secondNamed);
        QFETCH(QList<QStringList>, notes);
        QFETCH(QList<QStringList>, takenThen);
        QTemporaryDir dir;
        const auto recorder = std::make_shared<NoteRecorder>();
        recorder->takenByAnotherRunOnceNoted = takenByAnotherRun;
        SeamWriter writer(recorder);
        writer.noReplaceRename = false;
        const QList<QPair<QString, QByteArray>> outputs = {
            {"an_a.txt", "a"}, {"an_b.txt", secondBytes}, {"an_c.txt", "c"}};
        std::vector<OutputWriter::Staged> staged;
        for (const auto& [name, bytes] : outputs)
            staged.push_back(*writer.stage(PathParts::of(dir.filePath(name)), bytes));
        for (const auto& output : staged)
            writer.expect(output);
        QStringList named;
        for (const auto& output : staged)
            named.append(QFileInfo(*writer.place(output)).fileName());
        writer.endGroup();
        writer.releaseClaims();

        QCOMPARE(named, QStringList{"an_a.txt"} + secondNamed + QStringList{"an_c.txt"});
        QCOMPARE(recorder->notes.size(), std::size_t(notes.size()));
        for (std::size_t i = 0; i < recorder->notes.size(); ++i) {
            QCOMPARE(recorder->notes[i].names, notes[qsizetype(i)]);
            QCOMPARE(recorder->notes[i].takenThen, takenThen[qsizetype(i)]);
        }
        QCOMPARE(testfiles::read(dir.filePath(secondNamed.front())), secondBytes);
        if (!takenByAnotherRun.isEmpty())
            QCOMPARE(testfiles::read(dir.filePath(takenByAnotherRun)), QByteArray("the other run's output"));
        QStringList left = testfiles::names(dir.path());
        QCOMPARE(left.filter(QStringLiteral(".zelm-")), QStringList{});  // no note, no temporary file
        QCOMPARE(left.size(), 3 + (takenByAnotherRun.isEmpty() ? 0 : 1));
    }

    // A run names a group's outputs on several threads at once: outputs that
    // want one name (and some that want another) each get a name of their
    // own, whole, both where the rename refuses a taken name and where names
    // are reserved first, and nothing else stays: no temporary file, no note,
    // no empty reservation.
    void namesGivenAtOnceAreDistinct_data() { neverReplacesAFile_data(); }
    void namesGivenAtOnceAreDistinct()
    {
        QFETCH(bool, noReplaceRename);
        constexpr int outputs = 24;
        constexpr int threads = 8;
        QTemporaryDir dir;
        SeamWriter writer;
        writer.noReplaceRename = noReplaceRename;
        std::vector<OutputWriter::Staged> staged;
        for (int i = 0; i < outputs; ++i) {
            const QString name = i % 3 == 2 ? "fu_y_2023-11-05_14-07-09.txt" : "fu_x_2023-11-05_14-07-09.txt";
            staged.push_back(*writer.stage(PathParts::of(dir.filePath(name)), "output " + QByteArray::number(i)));
        }
        for (const auto& output : staged)
            writer.expect(output);
        std::vector<QString> named(outputs);
        std::atomic<int> next = 0;
        std::atomic<int> ready = 0;
        std::vector<std::thread> namers;
        for (int t = 0; t < threads; ++t)
            namers.emplace_back([&] {
                ++ready;
                while (ready.load() < threads) {
                }  // all start at once
                for (int i = next++; i < outputs; i = next++) {
                    const auto placed = writer.place(staged[std::size_t(i)]);
                    named[std::size_t(i)] = placed ? *placed : placed.failure().detail;
                }
            });
        for (std::thread& namer : namers)
            namer.join();
        writer.endGroup();
        writer.releaseClaims();

        QSet<QString> distinct;
        for (int i = 0; i < outputs; ++i) {
            const QString& path = named[std::size_t(i)];
            QVERIFY2(QFileInfo(path).isAbsolute(), qPrintable(path));  // else the failure
            distinct.insert(path);
            QCOMPARE(testfiles::read(path), "output " + QByteArray::number(i));
        }
        QCOMPARE(distinct.size(), outputs);
        QCOMPARE(testfiles::names(dir.path()).size(), outputs);  // nothing but the outputs
    }

    void failureHalfWayLeavesNothing()
    {
        QTemporaryDir dir;
        testfiles::write(dir.filePath("source.txt"), QByteArray(5000, 'a'));
        OutputWriter writer(std::make_shared<FillingDisk<zelm::config::FileSaver>>(1000));
        try {
            writeAtOnce(writer, dir.filePath("out.txt"), QByteArray(4000, 'x'));
            QFAIL("the write did not fail");
        } catch (const WriteError& error) {
            // The operation, the file and a reason, never "Unknown error".
            const QString text = QString::fromStdString(error.what());
            QVERIFY2(text.contains(QStringLiteral("に書き込めません: ")) &&
                         text.contains(QDir::toNativeSeparators(dir.path())) && !text.contains("Unknown error"),
                     error.what());
        }
        QCOMPARE(testfiles::names(dir.path()), QStringList{"source.txt"});
    }

    // Where the name is reserved first, the disk may fill between the output
    // and the note that names the reservation: neither is left behind.
    void diskFullAtTheNoteLeavesNothing()
    {
        QTemporaryDir dir;
        class FullAtTheNote final : public OutputWriter {
        public:
            FullAtTheNote() : OutputWriter(std::make_shared<FillingDisk<zelm::config::FileSaver>>(4000)) {}

        protected:
            Placement renameNoReplace(const QString&, const QString&) override
            {
                return Placement::NoReplaceUnsupported;
            }
        } writer;
        QVERIFY_THROWS_EXCEPTION(WriteError, writeAtOnce(writer, dir.filePath("out.txt"), QByteArray(4000, 'x')));
        QCOMPARE(testfiles::names(dir.path()), QStringList{});
    }

    void writesContentExactly()
    {
        QTemporaryDir dir;
        QByteArray bytes;
        for (int i = 0; i < 3'000'000; ++i)
            bytes.append(static_cast<char>(i * 7));
        OutputWriter writer;
        QCOMPARE(testfiles::read(writeAtOnce(writer, dir.filePath("ge_big.bin"), bytes)), bytes);
    }

    // An output is a new file like any other: the user's umask decides who may
    // read it, not the private mode of the temporary file it was written as.
    void outputGetsTheModeOfANewFile()
    {
        QTemporaryDir dir;
        testfiles::write(dir.filePath("plain.txt"), "x");
        OutputWriter writer;
        const QString output = writeAtOnce(writer, dir.filePath("an_x.txt"), "x");
        QCOMPARE(QFileInfo(output).permissions(), QFileInfo(dir.filePath("plain.txt")).permissions());
    }

    void missingFolderFails()
    {
        QTemporaryDir dir;
        OutputWriter writer;
        QVERIFY_THROWS_EXCEPTION(WriteError, writeAtOnce(writer, dir.filePath("gone/out.txt"), "x"));
    }

    // Only our own temporary files go, and only when nothing has written to them for a while.
    void staleTemporariesAreRemoved()
    {
        QTemporaryDir dir;
        const QStringList names = {
            ".zelm-old.tmp", ".zelm-old2.tmp.Ab12Cd", ".zelm-fresh.tmp", ".zelm-notes.txt", "old.tmp", "a.txt"};
        for (const QString& name : names)
            testfiles::write(dir.filePath(name), "x");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QString& name : names) {
            if (name == ".zelm-fresh.tmp")
                continue;
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(now.addSecs(-3600), QFileDevice::FileModificationTime));
        }
        zelm::files::removeStaleTemporaries(dir.path());
        QCOMPARE(testfiles::names(dir.path()), (QStringList{".zelm-fresh.tmp", ".zelm-notes.txt", "a.txt", "old.tmp"}));
    }

    // A run killed between reserving a name (on a file system without an
    // atomic no-replace rename) and renaming onto it leaves an empty file
    // under a final name and the note that names it. The next run removes
    // that empty file; a file with content, or a name in another folder, stays.
    void emptyReservationOfAKilledRunIsRemoved()
    {
        QTemporaryDir dir;
        QTemporaryDir other;
        const QString empty = dir.filePath("an_x_2023-11-05_14-07-09.txt");
        const QString filled = dir.filePath("an_y_2023-11-05_14-07-09.txt");
        const QString elsewhere = other.filePath("an_z_2023-11-05_14-07-09.txt");
        testfiles::write(empty, QByteArray());
        testfiles::write(filled, "digits");
        testfiles::write(elsewhere, QByteArray());
        testfiles::write(dir.filePath(".zelm-a.tmp.name"), QFileInfo(empty).fileName().toUtf8());
        testfiles::write(dir.filePath(".zelm-b.tmp.name"), QFileInfo(filled).fileName().toUtf8());
        testfiles::write(dir.filePath(".zelm-c.tmp.name"), elsewhere.toUtf8());  // never a path
        // A group's note: a name per line, each one as if it were a note of its own.
        const QString groupEmpty = dir.filePath("fu_p_2023-11-05_14-07-09.txt");
        const QString groupFilled = dir.filePath("fu_q_2023-11-05_14-07-09.txt");
        testfiles::write(groupEmpty, QByteArray());
        testfiles::write(groupFilled, "text");
        testfiles::write(dir.filePath(".zelm-d.tmp.name"),
                         "fu_q_2023-11-05_14-07-09.txt\n../x.txt\nfu_p_2023-11-05_14-07-09.txt\nfu_gone.txt");
        testfiles::write(dir.filePath(".zelm-a.tmp"), "the output that never got its name");
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QString& name : testfiles::names(dir.path())) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(now.addSecs(-3600), QFileDevice::FileModificationTime));
        }
        zelm::files::removeStaleTemporaries(dir.path());
        QCOMPARE(testfiles::names(dir.path()),
                 (QStringList{"an_y_2023-11-05_14-07-09.txt", "fu_q_2023-11-05_14-07-09.txt"}));
        QVERIFY(QFile::exists(elsewhere));
    }

    // A file server may answer a rename onto a reservation with success and
    // leave nothing under the name (the staged file gone) or the empty
    // reservation: such an output is checked under its final name, and such
    // a result is the file's failure.
    void renameThatDidNotHappenFails_data()
    {
        QTest::addColumn<bool>("reservationLeft");
        QTest::newRow("nothing under the name") << false;
        QTest::newRow("the empty reservation under the name") << true;
    }
    void renameThatDidNotHappenFails()
    {
        QFETCH(bool, reservationLeft);
        QTemporaryDir dir;
        SeamWriter writer;
        writer.noReplaceRename = false;
        writer.renameOnlySaysSo = true;
        writer.leaveReservation = reservationLeft;
        QVERIFY_THROWS_EXCEPTION(WriteError, writeAtOnce(writer, dir.filePath("an_x.txt"), "digits"));
        QCOMPARE(testfiles::names(dir.path()), QStringList{});
    }

    // A ge copy of a private source is as private; an output never gets more
    // than the file it comes from, only perhaps less (the umask), also where
    // the share gives a new file a mode of its own, either way of naming it. An execute bit the share
    // adds alone lets no one read: it stays, and costs no call to narrow.
    void outputNeverMoreReadableThanItsSource_data()
    {
        QTest::addColumn<QFileDevice::Permissions>("widenedBy");
        QTest::addColumn<QFileDevice::Permissions>("left");  // what may stay beyond the source's mode
        QTest::addColumn<bool>("noReplaceRename");           // or names reserved first
        for (const bool noReplace : {true, false}) {
            const char* way = noReplace ? "no-replace rename" : "reservation";
            QTest::addRow("a disk, %s", way) << QFileDevice::Permissions() << QFileDevice::Permissions() << noReplace;
            QTest::addRow("a share with a wide create mask, %s", way)
                << (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                    QFileDevice::ExeOther)
                << QFileDevice::Permissions() << noReplace;
            QTest::addRow("a share that shows the archive attribute as execute, %s", way)
                << QFileDevice::Permissions(QFileDevice::ExeOwner) << (QFileDevice::ExeOwner | QFileDevice::ExeUser)
                << noReplace;
        }
    }
    void outputNeverMoreReadableThanItsSource()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows outputs take their folder's rights");
#endif
        QFETCH(QFileDevice::Permissions, widenedBy);
        QFETCH(QFileDevice::Permissions, left);
        QFETCH(bool, noReplaceRename);
        QTemporaryDir dir;
        SeamWriter writer;
        writer.shareWidensModesBy = widenedBy;
        writer.noReplaceRename = noReplaceRename;
        const auto owner =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
        const auto staged = writer.stage(PathParts::of(dir.filePath("ge_x.txt")), "secret", {.mode = owner});
        QVERIFY(staged);
        const auto placed = writer.place(*staged);
        QVERIFY(placed);
        QCOMPARE(QFileInfo(*placed).permissions() & ~owner, left);
        const auto readOnlyForAll =
            QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        const auto second =
            writer.place(*writer.stage(PathParts::of(dir.filePath("fu_x.txt")), "plain", {.mode = readOnlyForAll}));
        QVERIFY(second);
        QVERIFY(!(QFileInfo(*second).permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteOther)));
    }

    // An output takes its source's group where the folder would give it
    // another, through one call on the staged file's handle (none where the
    // folder gives that group already); where the group cannot be given, the
    // output's group may not read or write it.
    void outputTakesItsSourcesGroup_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("calls");
        QTest::newRow("the folder's group") << "folder's" << false << 0;
        QTest::newRow("another group, given") << "other" << false << 1;
        QTest::newRow("another group, refused") << "other" << true << 1;
    }
    void outputTakesItsSourcesGroup()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows outputs take their folder's rights");
#else
        QFETCH(QString, group);
        QFETCH(bool, refused);
        QFETCH(int, calls);
        QTemporaryDir dir;
        testfiles::write(dir.filePath("probe"), "x");
        const auto folderGroup = static_cast<quint32>(QFileInfo(dir.filePath("probe")).groupId());
        QVERIFY(QFile::remove(dir.filePath("probe")));
        quint32 sourceGroup = folderGroup;
        if (group == "other") {
            std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)) + 1);
            groups.resize(
                static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
            const auto other = std::find_if(groups.begin(), groups.end(), [&](gid_t g) { return g != folderGroup; });
            if (::geteuid() == 0)
                sourceGroup = folderGroup == 4242 ? 4243 : 4242;
            else if (other != groups.end())
                sourceGroup = *other;
            else
                QSKIP("this user is in no group but the one its new files get");
        }
        SeamWriter writer;
        writer.refuseGroups = refused;
        const auto sourceMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                QFileDevice::WriteUser | QFileDevice::ReadGroup;
        const auto staged =
            writer.stage(PathParts::of(dir.filePath("ge_x.txt")), "secret", {.mode = sourceMode, .group = sourceGroup});
        QVERIFY(staged);
        const auto placed = writer.place(*staged);
        QVERIFY(placed);
        writer.releaseClaims();
        QCOMPARE(writer.groupsAsked, calls);
        const QFileInfo output(*placed);
        QCOMPARE(static_cast<quint32>(output.groupId()), refused ? folderGroup : sourceGroup);
        QCOMPARE(bool(output.permissions() & QFileDevice::ReadGroup), !refused);
        QCOMPARE(output.permissions() & ~sourceMode, QFileDevice::Permissions());
        QCOMPARE(testfiles::read(*placed), QByteArray("secret"));
#endif
    }

    // A name longer than the system or its file server allows fails as such,
    // never as a missing file, and leaves nothing behind.
    void nameTooLongSaysSo_data()
    {
        QTest::addColumn<int>("characters");
        QTest::addColumn<bool>("serverCountsBytes");
        QTest::newRow("longer than any system allows") << 240 << false;
        QTest::newRow("80 Japanese characters on a server counting bytes") << 80 << true;
    }
    void nameTooLongSaysSo()
    {
        QFETCH(int, characters);
        QFETCH(bool, serverCountsBytes);
        QTemporaryDir dir;
        SeamWriter writer;
        writer.serverCountsBytes = serverCountsBytes;
        const QString wanted = dir.filePath("an_" + QString(characters, u'長') + "_2023-11-05_14-07-09.txt");
        try {
            writeAtOnce(writer, wanted, "x");
            QFAIL("written");
        } catch (const NameTooLong& error) {
            QVERIFY2(QString::fromStdString(error.what()).contains(QStringLiteral("ファイル名が長すぎます")),
                     error.what());
        }
        QCOMPARE(testfiles::names(dir.path()), QStringList{});
    }
};

QTEST_APPLESS_MAIN(TestOutputWriter)
#include "tst_output_writer.moc"
