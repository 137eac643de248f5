// What a desktop user reaches for besides the buttons: dropping folders and
// files on a panel, the keyboard, and a folder chooser that blocks only the
// main window.
#include "app/text_viewer.h"
#include "app/user_dialogs.h"
#include "kinds/word/docx_package.h"
#include "run_window_fixture.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLibraryInfo>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <QUrl>

Q_DECLARE_METATYPE(zelm::app::StartRequest::Run)
Q_DECLARE_METATYPE(zelm::app::DefaultAnswer)

using namespace zelm;

namespace {

QWidget* content(GuiFixture& fixture)
{
    return fixture.child<QWidget>("content");
}

QPoint centreOf(GuiFixture& fixture, const char* panel)
{
    return fixture.child<QWidget>(panel)->geometry().center();
}

// Drops local paths at a point of the main window's content, as a file
// manager would; returns the run window it opened, if any, once its files are listed.
template <typename W>
W* drop(GuiFixture& fixture, QPoint at, const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    const auto before = fixture.window->findChildren<W*>();
    // As a drag from a file manager arrives: it enters over the grey space
    // at the window's left edge, then moves across to the point.
    const QPoint entry(2, at.y());
    QDragEnterEvent enter(entry, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(content(fixture), &enter);
    if (!enter.isAccepted())
        return nullptr;
    for (int step = 1; step <= 4; ++step) {
        QDragMoveEvent move(entry + (at - entry) * step / 4, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(content(fixture), &move);
    }
    QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(content(fixture), &dropped);
    QCoreApplication::processEvents();
    for (W* w : fixture.window->findChildren<W*>())
        if (!before.contains(w))
            return listed(w);
    return nullptr;
}

}  // namespace

class TestMainWindowInput : public QObject {
    Q_OBJECT
private slots:
    // A drop on a panel starts that panel's run as the chooser would, on the
    // dropped folder or on exactly the dropped files that the run takes.
    void drops_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QStringList>("dropped");  // names in the data folder; "." for the folder itself
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("outputs");  // after 実行, for a ready screen
        // The folder's an file is listed too, as the chooser's listing does.
        QTest::newRow("folder on 暗号化")
            << "s1" << QStringList{"."} << QStringList{"\n", "選択された4ファイルを暗号化します"}
            << QStringList{"an_a_", "an_b_", "an_c_"};
        QTest::newRow("folder on the encryption button")
            << "btn2" << QStringList{"."} << QStringList{"\n", "選択された4ファイルを暗号化します"}
            << QStringList{"an_a_", "an_b_", "an_c_"};
        // What is left out is said, in one line (each path in its tooltip).
        QTest::newRow("files on 暗号化, the unfitting left out")
            << "s1" << QStringList{"c.docx", "notes.pdf", "a.txt"}
            << QStringList{"\n", "選択された2ファイルを暗号化します", "1件は対象外です(対象外の種類1)"}
            << QStringList{"an_a_", "an_c_"};
        QTest::newRow("a folder and a file, a subfolder, a missing path")
            << "s1" << QStringList{".", "a.txt", "many", "gone.txt"}
            << QStringList{"\n", "選択された1ファイルを暗号化します", "3件は対象外です(フォルダー2、見つからない1)"}
            << QStringList{"an_a_"};
        QTest::newRow("only an unfitting file")
            << "s1" << QStringList{"notes.pdf"}
            << QStringList{"", "Error", "中断されました", "対象のファイル(.txt .csv .docx)がありません"}
            << QStringList{};
        QTest::newRow("two folders") << "s1" << QStringList{".", "many"}
                                     << QStringList{"", "Error", "中断されました", "フォルダーは1つずつ選んでください"}
                                     << QStringList{};
        QTest::newRow("a missing path") << "s1" << QStringList{"gone.txt"}
                                        << QStringList{"", "Error", "中断されました", "見つかりません: gone.txt"}
                                        << QStringList{};
        QTest::newRow("sources on 復号化")
            << "s2" << QStringList{"a.txt", "b.csv"}
            << QStringList{"", "Error", "中断されました", "anファイル(.txt .csv .docx)がありません"} << QStringList{};
        QTest::newRow("an file without a time stamp on 復号化")
            << "btn3" << QStringList{"an_notes.txt"} << QStringList{"", "Error", "", "anファイルではありません"}
            << QStringList{};
        QTest::newRow("too many files") << "s1" << QStringList{"<201>"}
                                        << QStringList{"", "Error", "ファイル数エラー", "同時選択は200ファイルまでです"}
                                        << QStringList{};
    }
    void drops()
    {
        QFETCH(QString, panel);
        QFETCH(QStringList, dropped);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, outputs);
        RunWindowFixture fixture;
        fixture.open();
        for (const char* name : {"a.txt", "b.csv", "c.docx", "notes.pdf", "an_notes.txt", "many/x.txt"})
            fixture.put(name, name == QByteArray("c.docx") ? kinds::word::buildDocument({"p"}) : QByteArray("text"));
        QStringList paths;
        for (const QString& name : dropped) {
            if (name == ".")
                paths.append(fixture.data);
            else if (name != "<201>")
                paths.append(fixture.data + u'/' + name);
        }
        if (dropped == QStringList{"<201>"}) {
            for (int i = 0; i < 201; ++i) {
                fixture.put(QStringLiteral("many/%1.txt").arg(i), "x");
                paths.append(fixture.data + QStringLiteral("/many/%1.txt").arg(i));
            }
        }
        const bool encrypting = panel == "s1" || panel == "btn2";
        QWidget* window =
            encrypting
                ? static_cast<QWidget*>(drop<EncryptWindow>(fixture, centreOf(fixture, qPrintable(panel)), paths))
                : drop<DecryptWindow>(fixture, centreOf(fixture, qPrintable(panel)), paths);
        QVERIFY(window);
        QCOMPARE(visibleLabels(window), labels);
        QVERIFY(fixture.dialogs.startFolders.isEmpty());  // no chooser
        QVERIFY(!QFile::exists(fixture.conf + "/dpath.hed"));
        if (outputs.isEmpty())
            return;
        button(window, QStringLiteral("暗号化実行"))->click();
        QTRY_VERIFY(finished(window));
        QStringList made;
        for (const QString& name : fixture.names().filter(QRegularExpression("^an_[a-c]_")))
            made.append(name.left(5));
        QCOMPARE(made, outputs);
    }

    // What each command line asks for; the ones it cannot follow say why.
    void commandLineRequests_data()
    {
        using Run = app::StartRequest::Run;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Run>("run");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QStringList>("paths");
        const QString noPath = QStringLiteral("--encrypt のあとに、フォルダーかファイルを指定してください。");
        QTest::newRow("nothing") << QStringList{} << Run::None << QString() << QStringList{};
        QTest::newRow("paths alone, as a drop on the icon")
            << QStringList{"a.txt"} << Run::None << QString() << QStringList{};
        QTest::newRow("--encrypt with paths")
            << QStringList{"--encrypt", "a", "b"} << Run::Encrypt << QString() << QStringList{"a", "b"};
        QTest::newRow("--help") << QStringList{"--help"} << Run::Help << QString() << QStringList{};
        QTest::newRow("/? as Windows programs take it") << QStringList{"/?"} << Run::Help << QString() << QStringList{};
        QTest::newRow("--encrypt without a path")
            << QStringList{"--encrypt"} << Run::Invalid << noPath << QStringList{};
        QTest::newRow("an unknown flag") << QStringList{"--frobnicate", "a.txt"} << Run::Invalid
                                         << QStringLiteral("知らないオプションです: --frobnicate") << QStringList{};
        // The rules zelm-batch follows too (tst_batch): the usage asked for
        // anywhere before "--", an option after the paths, "--" ending the
        // options.
        QTest::newRow("-h after the paths")
            << QStringList{"--decrypt", "a", "-h"} << Run::Help << QString() << QStringList{};
        QTest::newRow("--help after a path without a flag")
            << QStringList{"a.txt", "--help"} << Run::Help << QString() << QStringList{};
        QTest::newRow("an unknown option after the paths")
            << QStringList{"--encrypt", "a", "-x"} << Run::Invalid << QStringLiteral("知らないオプションです: -x")
            << QStringList{};
        QTest::newRow("-- before a path that starts with -")
            << QStringList{"--encrypt", "--", "-a.txt", "--help"} << Run::Encrypt << QString()
            << QStringList{"-a.txt", "--help"};
        QTest::newRow("-- and no path after it")
            << QStringList{"--encrypt", "--"} << Run::Invalid << noPath << QStringList{};
    }
    void commandLineRequests()
    {
        QFETCH(QStringList, arguments);
        QFETCH(app::StartRequest::Run, run);
        QFETCH(QString, problem);
        QFETCH(QStringList, paths);
        const app::StartRequest request = app::startRequest(arguments);
        QCOMPARE(request.run, run);
        QCOMPARE(request.problem, problem);
        QCOMPARE(request.paths, paths);
        QVERIFY(app::usageText().contains(QStringLiteral("--encrypt パス...")));
    }

    // Explorer's 送る menu starts "zelm.exe --encrypt PATH..." or "--decrypt
    // PATH...": the main window opens with that run, as a drop would.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("window");  // the run window's title; empty: none
        QTest::newRow("no arguments") << QStringList{} << QString();
        QTest::newRow("--encrypt a folder") << QStringList{"--encrypt", "DATA"} << QStringLiteral("暗号化");
        QTest::newRow("--decrypt a file")
            << QStringList{"--decrypt", "DATA/an_a_2023-11-05_14-07-09.txt"} << QStringLiteral("復号化");
        QTest::newRow("a flag without paths") << QStringList{"--encrypt"} << QString();
        QTest::newRow("paths without a flag") << QStringList{"DATA"} << QString();
        QTest::newRow("an unknown flag") << QStringList{"--shred", "DATA"} << QString();
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, window);
        RunWindowFixture fixture;
        fixture.open();
        fixture.put("a.txt", "x");
        fixture.put("an_a_2023-11-05_14-07-09.txt", "\xEF\xBB\xBF");
        arguments.replaceInStrings("DATA", fixture.data);
        fixture.window->open(app::startRequest(arguments));
        QCoreApplication::processEvents();
        QStringList opened;
        for (auto* runWindow : fixture.window->findChildren<app::run_windows::RunWindow*>())
            opened.append(runWindow->windowTitle());
        QCOMPARE(opened, window.isEmpty() ? QStringList() : QStringList{window});
        if (window == u"暗号化")
            QCOMPARE(visibleLabels(listed(fixture.window->findChild<EncryptWindow*>())).last(),
                     QStringLiteral("選択された2ファイルを暗号化します"));
    }

    void dropOutsideThePanelsDoesNothing()
    {
        RunWindowFixture fixture;
        fixture.open();
        fixture.put("a.txt", "x");
        QVERIFY(!drop<EncryptWindow>(fixture, {600, 400}, {fixture.data}));
        QVERIFY(!drop<DecryptWindow>(fixture, {600, 400}, {fixture.data}));
    }

    // While something is dragged over a panel, a frame round it says that it takes the drop.
    void dragOverAPanelIsShown()
    {
        RunWindowFixture fixture;
        fixture.open();
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(fixture.data)});
        auto* mark = fixture.child<QWidget>("drop_mark");
        const QRect encryption = fixture.child<QWidget>("s1")->geometry();
        const QRect decryption = fixture.child<QWidget>("s2")->geometry();
        // The frame is exactly the band the user sees: the encryption panel
        // ends where the decryption panel, which lies over it, begins.
        QRect encryptionBand = encryption;
        encryptionBand.setRight(qMin(encryption.right(), decryption.left() - 1));
        const struct {
            const char* panel;
            QRect band;
        } panels[] = {{"s1", encryptionBand}, {"s2", decryption}};
        for (const auto& [panel, band] : panels) {
            // Entering over the grey space is taken, without a frame yet ...
            QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(content(fixture), &enter);
            QVERIFY(enter.isAccepted());
            QVERIFY(!mark->isVisible());
            // ... and the moves that follow frame the panel under the pointer.
            QDragMoveEvent over(band.center(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(content(fixture), &over);
            QVERIFY2(over.isAccepted(), panel);
            QVERIFY(mark->isVisible());
            QCOMPARE(mark->geometry(), band);
            QDragMoveEvent away(QPoint(600, 400), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(content(fixture), &away);
            QVERIFY(!away.isAccepted());
            QVERIFY(!mark->isVisible());
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(content(fixture), &leave);
            QVERIFY(!mark->isVisible());
        }
        // Only local files are taken at all.
        QMimeData text;
        text.setText(QStringLiteral("words"));
        QDragEnterEvent words(QPoint(2, 2), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(content(fixture), &words);
        QVERIFY(!words.isAccepted());
    }

    // Where the decryption panel lies over the encryption panel, a drop
    // belongs to the decryption panel, as the user sees it.
    void dropJustInsideTheDecryptionBand()
    {
        RunWindowFixture fixture;
        fixture.open();
        fixture.put("an_a_2023-11-05_14-07-09.txt", "\xEF\xBB\xBF");
        const QRect decryption = fixture.child<QWidget>("s2")->geometry();
        const QPoint justInside(decryption.left() + 3, decryption.top() + 40);
        // Where the fonts make the encryption panel reach under this point
        // (they do with Linux's), this is the overlap that matters.
        if (!fixture.child<QWidget>("s1")->geometry().contains(justInside))
            qInfo("the panels do not overlap with these fonts");
        QVERIFY(!drop<EncryptWindow>(fixture, justInside, {fixture.data}));
        QVERIFY(drop<DecryptWindow>(fixture, justInside, {fixture.data}));
    }

    // Run windows stay on top of the others; the exit question must come
    // above them, or it waits unseen under one and the program looks frozen.
    void questionBoxComesAboveRunWindows()
    {
        RunWindowFixture fixture;
        fixture.open();
        fixture.put("a.txt", "x");
        EncryptWindow* runWindow = drop<EncryptWindow>(fixture, centreOf(fixture, "s1"), {fixture.data});
        QVERIFY(runWindow && (runWindow->windowFlags() & Qt::WindowStaysOnTopHint));
        app::StandardDialogs dialogs;
        Qt::WindowFlags flags;
        QString asked;
        // Seen and answered from inside the box's own event loop; checked after it.
        QTimer::singleShot(100, fixture.window, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                flags = box->windowFlags();
                asked = box->text();
                box->button(QMessageBox::No)->click();
            }
        });
        QTimer::singleShot(5000, fixture.window, [] {  // never a hang; gone with the window
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        QVERIFY(!dialogs.askYesNo(fixture.window, QStringLiteral("確認"),
                                  QStringLiteral("システムを終了してもよろしいですか？")));
        QCOMPARE(asked, QStringLiteral("システムを終了してもよろしいですか？"));
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
    }

    // The platform's question box asks its question again while it is open
    // and shows what it says now (a run under it goes on).
    void questionBoxFollowsItsQuestion()
    {
        QWidget parent;
        app::StandardDialogs dialogs;
        int done = 3;
        QString first;
        QString later;
        QTimer::singleShot(100, &parent, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                first = box->text();
                done = 57;
                QTimer::singleShot(600, box, [&later, box] {
                    later = box->text();
                    box->button(QMessageBox::No)->click();
                });
            }
        });
        QTimer::singleShot(5000, &parent, [] {  // never a hang
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        QVERIFY(!dialogs.askYesNoFollowing(
            &parent, QStringLiteral("確認"), [&done] { return QStringLiteral("%1 ファイル済み").arg(done); },
            app::DefaultAnswer::No));
        QCOMPARE(first, QStringLiteral("3 ファイル済み"));
        QCOMPARE(later, QStringLiteral("57 ファイル済み"));
    }

    // While the box follows its question, it keeps its size and its buttons
    // stay where they are: a click aimed at いいえ never lands on はい because
    // a run ended or counted on meanwhile.
    void questionBoxStandsStill_data()
    {
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("later");
        const QString ask = QStringLiteral("システムを終了してもよろしいですか？\n");
        QTest::newRow("the run ends") << ask +
                                             QStringLiteral(
                                                 "実行中の暗号化は今のファイルで止まります(200ファイル中3ファイル済み)")
                                      << ask + QStringLiteral("実行中だった暗号化は終わりました");
        QTest::newRow("the count grows a digit")
            << ask + QStringLiteral("実行中の復号化は今のファイルで止まります(1000ファイル中9ファイル済み)")
            << ask + QStringLiteral("実行中の復号化は今のファイルで止まります(1000ファイル中999ファイル済み)");
        QTest::newRow("two runs, one ends")
            << ask + QStringLiteral("実行中の暗号化は今のファイルで止まります(50ファイル中1ファイル済み)\n"
                                    "実行中の復号化は今のファイルで止まります(7ファイル中2ファイル済み)")
            << ask + QStringLiteral("実行中の暗号化は今のファイルで止まります(50ファイル中48ファイル済み)\n"
                                    "実行中だった復号化は終わりました");
    }
    void questionBoxStandsStill()
    {
        QFETCH(QString, opening);
        QFETCH(QString, later);
        QWidget parent;
        app::StandardDialogs dialogs;
        QString question = opening;
        struct Seen {
            QString text;
            QRect box, yes, no;
        };
        const auto look = [](QMessageBox* box) {
            const auto at = [](QAbstractButton* button) {
                return QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            };
            return Seen{box->text(), box->frameGeometry(), at(box->button(QMessageBox::Yes)),
                        at(box->button(QMessageBox::No))};
        };
        Seen before;
        Seen after;
        QTimer::singleShot(300, &parent, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                before = look(box);
                question = later;
                QTimer::singleShot(800, box, [&, box] {
                    after = look(box);
                    box->button(QMessageBox::No)->click();
                });
            }
        });
        QTimer::singleShot(5000, &parent, [] {  // never a hang
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        QVERIFY(!dialogs.askYesNoFollowing(
            &parent, QStringLiteral("確認"), [&question] { return question; }, app::DefaultAnswer::No));
        QCOMPARE(before.text, opening);
        QCOMPARE(after.text, later);
        QCOMPARE(after.box.size(), before.box.size());
        QCOMPARE(after.yes, before.yes);
        QCOMPARE(after.no, before.no);
    }

    // Enter gives the answer the box preselects; each of its buttons can be it.
    void questionBoxPreselects_data()
    {
        QTest::addColumn<app::DefaultAnswer>("preselected");
        QTest::addColumn<bool>("answer");
        QTest::newRow("はい") << app::DefaultAnswer::Yes << true;
        QTest::newRow("いいえ") << app::DefaultAnswer::No << false;
    }
    void questionBoxPreselects()
    {
        QFETCH(app::DefaultAnswer, preselected);
        QFETCH(bool, answer);
        QWidget parent;
        app::StandardDialogs dialogs;
        QString focused;
        QTimer::singleShot(100, &parent, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                if (auto* button = qobject_cast<QPushButton*>(box->focusWidget()))
                    focused = button->text();
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        QTimer::singleShot(5000, &parent, [] {  // never a hang
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        QCOMPARE(dialogs.askYesNoFollowing(
                     &parent, QStringLiteral("確認"), [] { return QStringLiteral("?"); }, preselected),
                 answer);
        QCOMPARE(focused, answer ? QStringLiteral("はい") : QStringLiteral("いいえ"));
    }

    // However a run window closes, the keyboard is back on the button that
    // opened it (not on 終了, where Enter would ask to quit), also after
    // the program's own folder chooser took the main window's input away.
    void keyboardBackOnTheOpener_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<bool>("folderChosen");
        QTest::addColumn<QString>("closing");
        QTest::newRow("chooser cancelled, Enter on 終了") << "btn2" << false << "enter";
        QTest::newRow("chooser cancelled, Esc") << "btn3" << false << "escape";
        QTest::newRow("chooser cancelled, close box") << "btn2" << false << "close box";
        QTest::newRow("ready screen, close box") << "btn3" << true << "close box";
        QTest::newRow("ready screen, Esc") << "btn2" << true << "escape";
        QTest::newRow("summary, Enter on 終了") << "btn2" << true << "run, enter";
        QTest::newRow("summary, Esc") << "btn3" << true << "run, escape";
        QTest::newRow("summary, close box") << "btn2" << true << "run, close box";
        QTest::newRow("エラー内容確認, then the viewer closed") << "btn2" << true << "run, details";
        QTest::newRow("decryption's エラー内容確認, then the viewer closed") << "btn3" << true << "run, details";
    }
    void keyboardBackOnTheOpener()
    {
        QFETCH(QString, opener);
        QFETCH(bool, folderChosen);
        QFETCH(QString, closing);
        RunWindowFixture fixture;
        fixture.open();
        fixture.put("a.txt", "x");
        fixture.put("an_b_2023-11-05_14-07-09.txt", "x");  // fails either way: the summary has エラー内容確認
        testfiles::write(fixture.conf + "/result.hed", "");
        fixture.dialogs.realChooser = true;
        if (folderChosen)
            fixture.dialogs.folders.push_back(fixture.data);
        QStyleHints* hints = QGuiApplication::styleHints();
        const int interval = hints->mouseDoubleClickInterval();
        const auto restore = qScopeGuard([hints, interval] { hints->setMouseDoubleClickInterval(interval); });
        hints->setMouseDoubleClickInterval(0);  // the summary's 終了 takes a key at once

        auto* openerButton = fixture.child<QPushButton>(opener.toLatin1().constData());
        openerButton->setFocus();
        QTest::keyClick(openerButton, Qt::Key_Return);
        QPointer<app::run_windows::RunWindow> runWindow;
        QTRY_VERIFY((runWindow = fixture.window->findChild<app::run_windows::RunWindow*>()));
        QVERIFY(listed(runWindow.data()));
        if (closing.startsWith(u"run, ")) {
            QPushButton* execute = runWindow->findChild<QPushButton*>(opener == u"btn2" ? "button_a" : "button_f");
            QVERIFY(execute);
            QTest::keyClick(execute, Qt::Key_Return);
            QTRY_VERIFY(finished(runWindow));
            closing = closing.mid(5);
        }
        QWidget* focused = runWindow->focusWidget();
        QVERIFY(focused);
        if (closing == u"enter")
            QTest::keyClick(focused, Qt::Key_Return);
        else if (closing == u"escape")
            QTest::keyClick(focused, Qt::Key_Escape);
        else if (closing == u"close box")
            runWindow->close();
        else
            button(runWindow, QStringLiteral("エラー内容確認"))->click();
        QTRY_VERIFY(runWindow.isNull());
        if (closing == u"details") {
            QPointer<app::TextViewer> viewer = fixture.window->findChild<app::TextViewer*>();
            QVERIFY(viewer);
            QTest::keyClick(viewer->findChild<QPlainTextEdit*>(), Qt::Key_Escape);
            QTRY_VERIFY(viewer.isNull());
        }
        QTRY_COMPARE(fixture.window->focusWidget(), openerButton);
    }

    // The folder chooser blocks the main window only: a run window and a
    // viewer stay usable while it is open.
    void chooserBlocksOnlyTheMainWindow()
    {
        RunWindowFixture fixture;
        fixture.open();
        fixture.put("a.txt", "x");
        EncryptWindow* runWindow = drop<EncryptWindow>(fixture, centreOf(fixture, "s1"), {fixture.data});
        QVERIFY(runWindow);
        app::StandardDialogs dialogs;
        // Checked inside the chooser's own event loop; a failure there is
        // recorded and the chooser closed, so that it is reported, never a hang.
        QString failure = QStringLiteral("the chooser never showed");
        QTimer::singleShot(0, [&] {
            QFileDialog* chooser = fixture.window->findChild<QFileDialog*>();
            if (!chooser || !chooser->isVisible())
                return;
            if (chooser->windowModality() != Qt::NonModal)
                failure = QStringLiteral("the chooser is modal");
            else if (content(fixture)->isEnabled() || fixture.window->menuBar()->isEnabled())
                failure = QStringLiteral("the main window is not blocked");
            else if (QPushButton* execute = button(runWindow, QStringLiteral("暗号化実行")); !execute->isEnabled())
                failure = QStringLiteral("the run window is blocked");
            else {
                // The run window works meanwhile: its run goes to the end.
                QTest::mouseClick(runWindow->windowHandle(), Qt::LeftButton, {}, execute->geometry().center());
                failure = QTest::qWaitFor([&] { return finished(runWindow); }) ? QString()
                                                                               : QStringLiteral("the run did not end");
            }
            chooser->reject();
        });
        QTimer::singleShot(30000, fixture.window, [&] {  // never a hang; gone with the window
            if (auto* chooser = fixture.window->findChild<QFileDialog*>())
                chooser->reject();
        });
        QCOMPARE(dialogs.chooseFolder(fixture.window, fixture.data), QString());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(content(fixture)->isEnabled());
        QVERIFY(fixture.window->menuBar()->isEnabled());
    }

    // Qt's own folder chooser (Linux's; Windows' when its own picker fails)
    // speaks Japanese throughout under the program's title, and opens whole:
    // its sidebar's places and the list's columns are not cut, at the
    // default text size and half as large again.
    void chooserInJapaneseAndWhole_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("default text size") << 1.0;
        QTest::newRow("text half as large again") << 1.5;
    }
    void chooserInJapaneseAndWhole()
    {
        QFETCH(double, scale);
        // Qt's translations, as the program loads them at its start.
        QTranslator qtJapanese;
        if (!qtJapanese.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QSKIP("Qt's Japanese translations are not installed here");
        QCoreApplication::installTranslator(&qtJapanese);
        const QFont font = QApplication::font();
        const auto restore = qScopeGuard([&] {
            QCoreApplication::removeTranslator(&qtJapanese);
            QApplication::setFont(font);
        });
        QFont larger = font;
        larger.setPointSizeF(font.pointSizeF() * scale);
        QApplication::setFont(larger);
        // Qt keeps the chooser's column and sidebar widths in the user's
        // settings: from here on this program's own, as a first use finds them
        // (and then as the first case left them), removed when it ends.
        static const QTemporaryDir settings;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        RunWindowFixture fixture;
        fixture.open();
        for (const char* name : {"2027年度の議事録", "報告書", "売上"})
            QDir(fixture.data).mkpath(QString::fromUtf8(name));
        // Words of Qt's chooser that its translations leave in English, or could.
        static const QRegularExpression english(
            QStringLiteral("\\b(folders?|drives?|files?|director(y|ies)|computer|look|choose|cancel|open|name|size|"
                           "type|kind|date|modified|back|forward|parent|create|new|list|detail|view|find|recent|"
                           "places|rename|delete|show|hidden|unknown)\\b"),
            QRegularExpression::CaseInsensitiveOption);
        QStringList failures{QStringLiteral("the chooser never showed")};
        QTimer::singleShot(0, [&] {
            auto* chooser = fixture.window->findChild<QFileDialog*>();
            if (!chooser || !chooser->isVisible())
                return;
            failures.clear();
            const auto* list = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
            const auto* sidebar = chooser->findChild<QListView*>(QStringLiteral("sidebar"));
            if (!list || !sidebar) {
                failures.append(QStringLiteral("not Qt's own chooser"));
                chooser->reject();
                return;
            }
            const QModelIndex shown = list->rootIndex();
            if (!QTest::qWaitFor([&] { return list->model()->rowCount(shown) == 3; }))
                failures.append(QStringLiteral("the folder was not listed"));
            QTest::qWait(100);  // the folders' types come a moment later
            // Every text it shows: its title, labels, buttons and their tips,
            // menus, the list's headers and, but for the dates (in the
            // system's own language), its rows, and the sidebar's places.
            QStringList texts{chooser->windowTitle()};
            for (const QWidget* widget : chooser->findChildren<QWidget*>()) {
                if (!widget->isVisible())
                    continue;
                if (const auto* label = qobject_cast<const QLabel*>(widget))
                    texts.append(label->text());
                if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
                    texts << button->text() << button->toolTip();
                if (const auto* choice = qobject_cast<const QComboBox*>(widget))
                    texts.append(choice->currentText());
            }
            for (const QAction* action : chooser->findChildren<QAction*>())
                texts.append(action->text());
            const QAbstractItemModel* model = list->model();
            for (int column = 0; column < model->columnCount(shown); ++column)
                if (!list->isColumnHidden(column))
                    texts.append(model->headerData(column, Qt::Horizontal).toString());
            for (int row = 0; row < model->rowCount(shown); ++row)
                for (int column = 0; column < 3; ++column)
                    texts.append(model->index(row, column, shown).data().toString());
            for (int row = 0; row < sidebar->model()->rowCount(); ++row)
                texts.append(sidebar->model()->index(row, 0).data().toString());
            for (const QString& text : std::as_const(texts))
                if (english.match(text).hasMatch())
                    failures.append(QStringLiteral("in English: ") + text);
            if (chooser->windowTitle() != QStringLiteral("フォルダーの選択"))
                failures.append(QStringLiteral("titled ") + chooser->windowTitle());
            // Whole: each place of the sidebar and each column of the list as wide as its text.
            for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
                const QModelIndex place = sidebar->model()->index(row, 0);
                if (sidebar->viewport()->width() < sidebar->sizeHintForIndex(place).width())
                    failures.append(QStringLiteral("the sidebar cuts ") + place.data().toString());
            }
            if (list->header()->length() > list->viewport()->width())
                failures.append(QStringLiteral("the list's columns are wider than the list"));
            // A column that its contents would widen is cut (the chooser is closed after this).
            auto* columns = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
            for (int column = 0; column < model->columnCount(shown); ++column) {
                const int width = columns->columnWidth(column);
                columns->resizeColumnToContents(column);
                if (!columns->isColumnHidden(column) && columns->columnWidth(column) > width)
                    failures.append(QStringLiteral("the list cuts its column ") +
                                    model->headerData(column, Qt::Horizontal).toString());
            }
            if (!chooser->screen()->availableGeometry().contains(chooser->frameGeometry()))
                failures.append(QStringLiteral("off the screen"));
            chooser->reject();
        });
        QTimer::singleShot(30000, fixture.window, [&] {  // never a hang; gone with the window
            if (auto* chooser = fixture.window->findChild<QFileDialog*>())
                chooser->reject();
        });
        app::StandardDialogs().chooseFolder(fixture.window, fixture.data);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u'\n')));
    }

    // Every button can be reached with Tab and pressed with Enter or Space.
    void keyboardReachesEveryButton()
    {
        RunWindowFixture fixture;
        fixture.open();
        QSet<QPushButton*> reached;
        QWidget* widget = fixture.window;
        for (int step = 0; step < 50; ++step) {
            widget = widget->nextInFocusChain();
            if (auto* pushButton = qobject_cast<QPushButton*>(widget);
                pushButton && (pushButton->focusPolicy() & Qt::TabFocus))
                reached.insert(pushButton);
        }
        const auto buttons = fixture.window->findChildren<QPushButton*>();
        QCOMPARE(reached.size(), buttons.size());
        // In reading order: the top row from the left, then the two panels.
        QStringList order;
        widget = fixture.child<QPushButton>("btn4");
        order.append(widget->objectName());
        for (int step = 0; step < 50 && order.size() < 5; ++step) {
            widget = widget->nextInFocusChain();
            if (auto* pushButton = qobject_cast<QPushButton*>(widget);
                pushButton && (pushButton->focusPolicy() & Qt::TabFocus))
                order.append(pushButton->objectName());
        }
        QCOMPARE(order, (QStringList{"btn4", "btn5", "btn1", "btn2", "btn3"}));
        // The keyboard starts on the first of them.
        QCOMPARE(fixture.window->focusWidget(), fixture.child<QPushButton>("btn4"));

        testfiles::write(fixture.conf + "/readme.txt", "manual");
        testfiles::write(fixture.conf + "/texteditor.txt", "notes");
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            const auto before = fixture.window->findChildren<QWidget*>("readme.txt").size();
            auto* manual = fixture.child<QPushButton>("btn4");
            manual->setFocus();
            QTest::keyClick(manual, key);
            QTRY_COMPARE(fixture.window->findChildren<QWidget*>("readme.txt").size(), before + 1);
        }
    }

    void f10AndAltOpenTheMenuBar()
    {
        RunWindowFixture fixture;
        fixture.open();
        fixture.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fixture.window));
        QMenuBar* bar = fixture.window->menuBar();
        QTest::keyClick(fixture.window, Qt::Key_F10);
        QTRY_COMPARE(bar->activeAction(), bar->actions().front());
        QTest::keyClick(bar, Qt::Key_Escape);
        QTest::keyClick(bar, Qt::Key_Escape);
        QTRY_VERIFY(!bar->activeAction());
        const QImage before = bar->grab().toImage();
        QTest::keyPress(fixture.window, Qt::Key_Alt, Qt::AltModifier);
        QTest::keyRelease(fixture.window, Qt::Key_Alt);
        QTRY_VERIFY(bar->activeAction());
        // Alt alone shows where the keyboard is on the menu bar.
        const QRect first = bar->actionGeometry(bar->actions().front());
        QVERIFY(bar->grab().toImage().copy(first) != before.copy(first));
        QTest::keyClick(bar, Qt::Key_Escape);
        QTest::keyClick(bar, Qt::Key_Escape);
        QTRY_VERIFY(!bar->activeAction());
        // Alt+F opens ファイル(F), as on Japanese Windows.
        QTest::keyClick(fixture.window, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(bar->actions().front()->menu()->isVisible());
        bar->actions().front()->menu()->close();
    }

    // The second click of a double click on a run window's 終了 does not
    // reach the main window beneath it once the run window has closed.
    void clickBeneathAClosedRunWindowIsDropped()
    {
        RunWindowFixture fixture;
        fixture.open();
        QPointer<EncryptWindow> aborted = fixture.encrypt(QString());
        const auto choices = fixture.dialogs.startFolders.size();
        QTest::mouseClick(button(aborted, QStringLiteral("終了")), Qt::LeftButton);
        QTRY_VERIFY(aborted.isNull());
        QTest::mouseClick(fixture.child<QPushButton>("btn2"), Qt::LeftButton);  // the rest of the double click
        QCOMPARE(fixture.dialogs.startFolders.size(), choices);                 // no chooser
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        QTest::mouseClick(fixture.child<QPushButton>("btn2"), Qt::LeftButton);  // a click of its own
        QCOMPARE(fixture.dialogs.startFolders.size(), choices + 1);
    }

    // Esc closes a screen that has 終了 (as 終了 would), a ready screen and a viewer.
    void escapeCloses()
    {
        RunWindowFixture fixture;
        fixture.open();
        QPointer<EncryptWindow> aborted = fixture.encrypt(QString());
        QVERIFY(aborted);
        QTest::keyClick(aborted, Qt::Key_Escape);
        QTRY_VERIFY(aborted.isNull());

        fixture.put("a.txt", "x");
        QPointer<EncryptWindow> ready = fixture.encrypt(fixture.data);
        QTest::keyClick(ready, Qt::Key_Escape);  // a ready screen closes as its close box would: nothing ran
        QTRY_VERIFY(ready.isNull());
        QCOMPARE(fixture.names(), QStringList{"a.txt"});
        ready = fixture.encrypt(fixture.data);
        button(ready, QStringLiteral("暗号化実行"))->click();
        QTRY_VERIFY(finished(ready));
        QStyleHints* hints = QGuiApplication::styleHints();
        const int interval = hints->mouseDoubleClickInterval();
        const auto restore = qScopeGuard([hints, interval] { hints->setMouseDoubleClickInterval(interval); });
        hints->setMouseDoubleClickInterval(0);  // the summary's 終了 takes a key at once
        QTest::keyClick(ready, Qt::Key_Escape);
        QTRY_VERIFY(ready.isNull());

        testfiles::write(fixture.conf + "/readme.txt", "manual");
        fixture.window->showManual();
        QPointer<app::TextViewer> viewer = fixture.window->findChild<app::TextViewer*>("readme.txt");
        QVERIFY(viewer);
        QTest::keyClick(viewer->findChild<QPlainTextEdit*>(), Qt::Key_Escape);  // where the keyboard is in a viewer
        QTRY_VERIFY(viewer.isNull());
    }
};

QTEST_MAIN(TestMainWindowInput)
#include "tst_main_window_input.moc"
