#include "app/instance_slot.h"
#include "app/run_windows/decrypt_window.h"
#include "app/run_windows/encrypt_window.h"
#include "app/start_up.h"
#include "app/text_viewer.h"
#include "app/widget_style.h"
#include "app/window_roles.h"
#include "key_file_forms.h"
#include "kinds/word/docx_package.h"
#include "run_window_fixture.h"

#include <QAccessible>
#include <QAction>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QStyleHints>
#include <QTest>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

using namespace zelm;
using app::run_windows::DecryptWindow;
using app::run_windows::EncryptWindow;

namespace {

const QStringList errorTop = {QString(), QStringLiteral("Error"), QString()};

// Every shown widget of a run window lies inside it and over no other.
QString overlapsIn(const QWidget* window)
{
    QList<const QWidget*> shown;
    for (const QWidget* widget : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (widget->isVisible())
            shown.append(widget);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (!window->rect().contains(shown[i]->geometry()))
            return shown[i]->objectName() + QStringLiteral(" is cut off");
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                return shown[i]->objectName() + QStringLiteral(" overlaps ") + shown[j]->objectName();
    }
    return QString();
}

// The application's font at `points` (0: as it is) until the guard returned goes.
auto withFontSize(int points)
{
    const QFont before = QApplication::font();
    if (points) {
        QFont font = before;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    return qScopeGuard([before] { QApplication::setFont(before); });
}

}  // namespace

class TestRunWindows : public QObject {
    Q_OBJECT
private slots:
    // As the program does at its start, before any window exists.
    void initTestCase() { app::announceWindowsAsWindows(); }

    void frame()
    {
        RunWindowFixture fixture;
        fixture.open();
        EncryptWindow* window = fixture.encrypt(QString());
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("暗号化"));
        QCOMPARE(window->size(), QSize(300, 150));
        QVERIFY(window->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!window->isModal());
        QCOMPARE(window->minimumSize(), window->maximumSize());
        // Centred on the screen: the window's centre lies within half a pixel of
        // the screen's, the half cut toward the top-left.
        const QRect screen = window->screen()->geometry();
        const QPoint offCentre = 2 * window->pos() + QPoint(300, 150) - QPoint(screen.width(), screen.height());
        QVERIFY2(offCentre.x() >= -1 && offCentre.x() <= 0 && offCentre.y() >= -1 && offCentre.y() <= 0,
                 qPrintable(QStringLiteral("%1,%2").arg(window->x()).arg(window->y())));
        QPushButton* quit = button(window, QStringLiteral("終了"));
        QCOMPARE(quit->geometry(), QRect(10, 150 - 10 - quit->height(), 280, quit->height()));
    }

    // A long line is broken to fit the window, nothing of it cut, and no line
    // starts with a closing mark.
    void wrappedLinesFit_data()
    {
        QTest::addColumn<int>("points");
        QTest::newRow("10 pt") << 10;
        QTest::newRow("15 pt") << 15;
    }
    void wrappedLinesFit()
    {
        QFETCH(int, points);
        app::run_windows::RunWindow window(nullptr, QStringLiteral("復号化"));
        const QString text = QStringLiteral("書き込み中のファイルです。書き込みが終わってから実行してください");
        QLabel* label = window.addWrappedLines(text, QStringLiteral("cause"), points);
        const QStringList lines = label->text().split(u'\n');
        QVERIFY2(lines.size() >= 2, qPrintable(label->text()));
        QCOMPARE(lines.join(QString()), text);
        for (const QString& line : lines) {
            QVERIFY2(label->fontMetrics().horizontalAdvance(line) <= 280 || line.endsWith(u'。'), qPrintable(line));
            QVERIFY2(!line.startsWith(u'。') && !line.startsWith(u'、'), qPrintable(line));
        }
        window.show();
        QCOMPARE(overlapsIn(&window), QString());
    }

    // A second zelm moves its windows by its offset (InstanceSlot): its run
    // windows too, so that they never stand exactly over the first one's.
    void runWindowsTakeTheProcessOffset()
    {
        RunWindowFixture fixture;
        fixture.open();
        const QPoint offset(30, 30);
        fixture.window->setWindowOffset(offset);
        EncryptWindow* window = fixture.encrypt(QString());
        QVERIFY(window);
        const QRect screen = window->screen()->geometry();
        const QPoint centred((screen.width() - 300) / 2, (screen.height() - 150) / 2);
        QCOMPARE(window->pos(), centred + offset);
    }

    // At a larger text size (Windows' "make text bigger" to 150 %: a 14 pt
    // default font) no text of a run window is cut: the window grows to fit.
    void largerTextIsNotCut()
    {
        const QFont before = QApplication::font();
        const auto restore = qScopeGuard([before] { QApplication::setFont(before); });
        QFont large = before;
        large.setPointSizeF(14);
        QApplication::setFont(large);
        RunWindowFixture fixture;
        fixture.open();
        for (int i = 0; i < 28; ++i)
            fixture.put(QStringLiteral("f%1.txt").arg(i), "x");
        EncryptWindow* window = fixture.encrypt(fixture.data);
        const auto checkUncut = [window] {
            for (QWidget* widget : window->findChildren<QWidget*>()) {
                if (!widget->isVisible() || !(qobject_cast<QLabel*>(widget) || qobject_cast<QPushButton*>(widget)))
                    continue;
                const QRect at = widget->geometry();
                QVERIFY2(at.left() >= 0 && at.right() < window->width() && at.top() >= 0 &&
                             at.bottom() < window->height() && at.width() >= widget->sizeHint().width(),
                         qPrintable(widget->objectName() + u' ' +
                                    (qobject_cast<QLabel*>(widget) ? qobject_cast<QLabel*>(widget)->text()
                                                                   : qobject_cast<QPushButton*>(widget)->text())));
            }
        };
        QVERIFY(visibleLabels(window).contains(QStringLiteral("選択された28ファイルを暗号化します")));
        checkUncut();
        button(window, QStringLiteral("暗号化実行"))->click();
        QTRY_VERIFY(finished(window));
        checkUncut();
    }

    void encryptionScreens_data()
    {
        QTest::addColumn<int>("files");  // -1: chooser cancelled; -2: the chosen folder cannot be read
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("cancelled") << -1
                                   << QStringList{QString(), QStringLiteral("Error"), QStringLiteral("中断されました"),
                                                  QStringLiteral("フォルダーが選ばれませんでした")}
                                   << QStringList{QStringLiteral("終了")};
        QTest::newRow("folder that cannot be read")
            << -2
            << QStringList{QString(), QStringLiteral("Error"), QStringLiteral("中断されました"),
                           QStringLiteral("フォルダーを読み込めませんでした")}
            << QStringList{QStringLiteral("終了")};
        QTest::newRow("no files") << 0
                                  << QStringList{QString(), QStringLiteral("Error"), QStringLiteral("中断されました"),
                                                 QStringLiteral("対象のファイル(.txt .csv .docx)がありません")}
                                  << QStringList{QStringLiteral("終了")};
        QTest::newRow("200 files") << 200 << QStringList{"\n", QStringLiteral("選択された200ファイルを暗号化します")}
                                   << QStringList{QStringLiteral("暗号化実行")};
        QTest::newRow("201 files") << 201
                                   << QStringList{QString(), QStringLiteral("Error"),
                                                  QStringLiteral("ファイル数エラー"),
                                                  QStringLiteral("同時選択は200ファイルまでです")}
                                   << QStringList{QStringLiteral("終了")};
    }
    void encryptionScreens()
    {
        QFETCH(int, files);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, buttons);
        RunWindowFixture fixture;
        testfiles::write(QDir::currentPath() + "/never-listed.txt", "");  // the working folder is never listed
        fixture.open();
        for (int i = 0; i < files; ++i)
            fixture.put(QStringLiteral("f%1.txt").arg(i, 3, 10, QChar(u'0')), "x");
        const auto before = fixture.snapshot();
        EncryptWindow* window = fixture.encrypt(files == -1   ? QString()
                                                : files == -2 ? fixture.data + "/gone meanwhile"
                                                              : fixture.data);
        QFile::remove(QDir::currentPath() + "/never-listed.txt");
        QCOMPARE(fixture.snapshot(), before);
        QCOMPARE(visibleLabels(window), labels);
        QCOMPARE(visibleButtons(window), buttons);
        QVERIFY(!QFile::exists(fixture.conf + "/result.hed"));
    }

    void encryptionRun()
    {
        RunWindowFixture fixture("ge:true");
        fixture.open();
        fixture.put("c.txt", "text");
        fixture.put("b.csv", "a,b");
        fixture.put("a.docx", kinds::word::buildDocument({"p"}));
        const auto before = fixture.snapshot();
        EncryptWindow* window = fixture.encrypt(fixture.data);
        QCOMPARE(fixture.dialogs.startFolders.last(), QDir::currentPath());  // no initial folder: the working folder
        // The ge setting was read at the start: turning it off now changes nothing for this run.
        testfiles::write(fixture.conf + "/sys.hed", "ge:false");
        button(window, QStringLiteral("暗号化実行"))->click();
        QVERIFY(visibleLabels(window).contains(QStringLiteral("実行中...")));
        QTRY_VERIFY(finished(window));
        QCOMPARE(visibleLabels(window), (QStringList{"\n", QStringLiteral("正常終了")}));
        QCOMPARE(visibleButtons(window), QStringList{QStringLiteral("終了")});
        QCOMPARE(fixture.names().filter("an_").size(), 3);
        QCOMPARE(fixture.names().filter("ge_").size(), 3);
        QVERIFY(fixture.unchanged(before));
        QCOMPARE(testfiles::read(fixture.conf + "/result.hed"),
                 QStringLiteral("c.txt\n正常終了\n\nb.csv\n正常終了\n\na.docx\n正常終了\n\n").toUtf8());
        // "終了" stands where the execute button was: a click within a double
        // click's time of its appearing is the rest of a double click, not a wish to close.
        QStyleHints* hints = QGuiApplication::styleHints();
        const int interval = hints->mouseDoubleClickInterval();
        // Restored however this case ends, so that no later case runs with it.
        const auto restore = qScopeGuard([hints, interval] { hints->setMouseDoubleClickInterval(interval); });
        hints->setMouseDoubleClickInterval(60000);
        button(window, QStringLiteral("終了"))->click();
        QCoreApplication::processEvents();
        QVERIFY(!fixture.window->findChildren<EncryptWindow*>().isEmpty());
        hints->setMouseDoubleClickInterval(1);
        QTest::qWait(5);
        button(window, QStringLiteral("終了"))->click();
        QTRY_VERIFY(fixture.window->findChildren<EncryptWindow*>().isEmpty());
    }

    void encryptionWithErrors()
    {
        RunWindowFixture fixture;
        fixture.open();
        fixture.put("good.txt", "ok");
        fixture.put("bad.txt", "\x82");
        fixture.put("an_x_2023-11-05_14-07-09.txt", "\xEF\xBB\xBF");
        const auto before = fixture.snapshot();
        EncryptWindow* window = fixture.encrypted(fixture.data);
        QVERIFY(window);
        QVERIFY(fixture.unchanged(before));
        QCOMPARE(fixture.names().size(), 4);  // one an file: nothing for the failed files
        QCOMPARE(visibleLabels(window),
                 (QStringList{QStringLiteral("一部エラー"), QStringLiteral("正常終了:1  エラー:2")}));
        QCOMPARE(visibleButtons(window), (QStringList{QStringLiteral("エラー内容確認"), QStringLiteral("終了")}));
        button(window, QStringLiteral("エラー内容確認"))->click();
        QTRY_VERIFY(fixture.window->findChildren<EncryptWindow*>().isEmpty());
        const auto viewers = fixture.window->findChildren<QWidget*>("result.hed");
        QCOMPARE(viewers.size(), 1);
        QCOMPARE(viewers.front()->windowTitle(), QStringLiteral("実行結果"));
    }

    // The last encryption's log (前回の実行結果を表示, and an encryption's
    // エラー内容確認 once that log holds its run) and this run's results
    // shown from memory (a decryption's, an encryption's log not saved) are
    // titled apart.
    void resultViewersTitledApart_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("title");
        QTest::newRow("the last encryption's log") << "menu" << QStringLiteral("実行結果");
        QTest::newRow("an encryption's errors, its log saved") << "encryption" << QStringLiteral("実行結果");
        QTest::newRow("an encryption's errors, its log not saved")
            << "encryption, log not saved" << QStringLiteral("実行結果(今回の暗号化)");
        QTest::newRow("a decryption's errors") << "decryption" << QStringLiteral("実行結果(今回の復号化)");
    }
    void resultViewersTitledApart()
    {
        QFETCH(QString, shown);
        QFETCH(QString, title);
        RunWindowFixture fixture;
        fixture.open();
        fixture.put("good.txt", "ok");
        fixture.put("bad.txt", "\x82");
        if (shown == "decryption")
            fixture.put("an_bad_2023-11-05_14-07-09.txt", "x");
        if (shown == "encryption, log not saved")
            QVERIFY(QDir().mkpath(fixture.conf + "/result.hed"));
        QWidget* window = shown == "decryption" ? static_cast<QWidget*>(fixture.decrypted(fixture.data))
                                                : static_cast<QWidget*>(fixture.encrypted(fixture.data));
        QVERIFY(window);
        if (shown == "menu") {
            button(window, QStringLiteral("終了"))->click();
            QAction* menu = nullptr;
            for (QAction* action : fixture.window->findChildren<QAction*>())
                if (action->text() == QStringLiteral("前回の実行結果を表示(&R)"))
                    menu = action;
            QVERIFY(menu);
            menu->trigger();
        } else {
            button(window, QStringLiteral("エラー内容確認"))->click();
        }
        QTRY_COMPARE(fixture.window->findChildren<app::TextViewer*>().size(), 1);
        QCOMPARE(fixture.window->findChildren<app::TextViewer*>().front()->windowTitle(), title);
    }

    // A screen reader meets a summary's result before its 終了, and the
    // focused 終了 is described by the result.
    void summaryReadBeforeItsButton_data()
    {
        QTest::addColumn<bool>("decrypt");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("result");
        QTest::newRow("encryption, all done") << false << QByteArray("ok") << QStringLiteral("正常終了");
        QTest::newRow("encryption with an error")
            << false << QByteArray("\x82") << QStringLiteral("すべてエラー 正常終了:0  エラー:1");
        QTest::newRow("decryption with an error")
            << true << QByteArray("x") << QStringLiteral("すべてエラー (復号化できませんでした) 正常終了:0  エラー:1");
        QTest::newRow("decryption's read error")
            << true << QByteArray("PK") << QStringLiteral("Error ファイル読み込みError an_a_2023-11-05_14-07-09.docx");
    }
    void summaryReadBeforeItsButton()
    {
        QFETCH(bool, decrypt);
        QFETCH(QByteArray, content);
        QFETCH(QString, result);
        RunWindowFixture fixture;
        fixture.open();
        const bool readError = content == "PK";
        fixture.put(decrypt ? (readError ? "an_a_2023-11-05_14-07-09.docx" : "an_a_2023-11-05_14-07-09.txt") : "a.txt",
                    content);
        QWidget* window = decrypt ? static_cast<QWidget*>(fixture.decrypted(fixture.data))
                                  : static_cast<QWidget*>(fixture.encrypted(fixture.data));
        QVERIFY(window);
        QPushButton* quit = button(window, QStringLiteral("終了"));
        QCOMPARE(window->focusWidget(), quit);
        QVERIFY2(quit->accessibleDescription().startsWith(result), qPrintable(quit->accessibleDescription()));
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(window);
        int quitAt = -1;
        int resultAt = -1;
        for (int i = 0; i < tree->childCount(); ++i) {
            QObject* object = tree->child(i)->object();
            if (object == quit)
                quitAt = i;
            else if (object->objectName() == u"summary" && resultAt < 0)
                resultAt = i;
        }
        QVERIFY(resultAt >= 0 && quitAt >= 0);
        QVERIFY2(resultAt < quitAt, qPrintable(QStringLiteral("%1 %2").arg(resultAt).arg(quitAt)));
    }

    // At a larger text size a one-line reason takes a second line from its
    // parenthesis on, whole, instead of losing its middle.
    void reasonWholeAtALargerFont_data()
    {
        QTest::addColumn<int>("points");
        QTest::newRow("default font") << 0;
        QTest::newRow("14-point font") << 14;
    }
    void reasonWholeAtALargerFont()
    {
        QFETCH(int, points);
        const auto restore = withFontSize(points);
        RunWindowFixture fixture;
        fixture.open();
        fixture.put("a.txt", "x");  // no an file: nothing to decrypt
        DecryptWindow* window = fixture.decrypt(fixture.data);
        QLabel* reason = window->findChild<QLabel*>("reason");
        QVERIFY(reason);
        QVERIFY2(!reason->text().contains(QChar(0x2026)), qPrintable(reason->text()));
        QCOMPARE(QString(reason->text()).remove(u'\n'), QStringLiteral("anファイル(.txt .csv .docx)がありません"));
        const QString overlap = overlapsIn(window);
        QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
    }

    // A result log that cannot be saved (here a folder stands in its place):
    // the note says so, every text of the summary shows whole, and
    // エラー内容確認 still shows how each file of this run ended.
    void summaryWhenTheLogCannotBeSaved_data()
    {
        QTest::addColumn<int>("points");  // the application's font size; 0: as it is
        QTest::newRow("default font") << 0;
        QTest::newRow("12-point font") << 12;
    }
    void summaryWhenTheLogCannotBeSaved()
    {
        QFETCH(int, points);
        const auto restore = withFontSize(points);
        RunWindowFixture fixture;
        fixture.open();
        QVERIFY(QDir().mkpath(fixture.conf + "/result.hed"));
        fixture.put("good.txt", "ok");
        fixture.put("bad.txt", "\x82");
        EncryptWindow* window = fixture.encrypted(fixture.data);
        QVERIFY(window);
        QVERIFY(visibleLabels(window).contains(QStringLiteral("※実行結果を保存できませんでした")));
        QCOMPARE(visibleButtons(window), (QStringList{QStringLiteral("エラー内容確認"), QStringLiteral("終了")}));
        const QString overlap = overlapsIn(window);
        QVERIFY2(overlap.isEmpty(), qPrintable(overlap));
        // The screen's main button has the keyboard: Enter would press it.
        QCOMPARE(window->focusWidget(), button(window, QStringLiteral("終了")));
        button(window, QStringLiteral("エラー内容確認"))->click();
        QTRY_VERIFY(fixture.window->findChildren<EncryptWindow*>().isEmpty());
        const auto viewers = fixture.window->findChildren<app::TextViewer*>();
        QCOMPARE(viewers.size(), 1);
        const QString shown = viewers.front()->findChild<QPlainTextEdit*>()->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("bad.txt\nファイル読み込みエラー:文字コードを確認してください\n")),
                 qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("good.txt\n正常終了\n")));
    }

    // A second zelm started while one runs opens its main window beside the
    // first one's place, not exactly over it; a slot frees when its zelm ends.
    void secondProgramIsOffset()
    {
        std::optional<app::InstanceSlot> first(std::in_place);
        const app::InstanceSlot second;
        QVERIFY(first->offset() != second.offset());
        const QPoint secondOffset = second.offset();
        first.reset();
        const app::InstanceSlot third;
        QVERIFY(third.offset() != secondOffset);
    }

    // A second run window never hides the first exactly beneath it.
    void secondRunWindowIsOffset()
    {
        RunWindowFixture fixture;
        fixture.open();
        EncryptWindow* first = fixture.encrypt(QString());
        EncryptWindow* second = fixture.encrypt(QString());
        QVERIFY(first && second && first != second);
        QVERIFY(first->pos() != second->pos());
        QCOMPARE(first->pos(), app::centredOrigin(app::screenSize(), first->size()));
    }

    void onlyEncryptedFiles()
    {
        RunWindowFixture fixture;
        fixture.open();
        fixture.put("an_a_2023-11-05_14-07-09.txt", "x");
        fixture.put("an_b_2023-11-05_14-07-09.csv", "x");
        const auto before = fixture.snapshot();
        EncryptWindow* window = fixture.encrypted(fixture.data);
        QVERIFY(window);
        QCOMPARE(fixture.snapshot(), before);  // nothing read, nothing written
        QCOMPARE(visibleLabels(window),
                 (QStringList{QStringLiteral("すべてエラー"), QStringLiteral("正常終了:0  エラー:2")}));
        QVERIFY(!button(window, QStringLiteral("暗号化実行")));
    }

    void noParametersShowsNothing()
    {
        RunWindowFixture fixture;
        fixture.open(QStringLiteral(""));  // an empty key file
        fixture.child<QPushButton>("btn2")->click();
        fixture.child<QPushButton>("btn3")->click();
        QVERIFY(fixture.dialogs.startFolders.isEmpty());  // no chooser opened
        QVERIFY(fixture.window->findChildren<app::run_windows::RunWindow*>().isEmpty());
    }

    void noSettingsFileStopsEncryptionOnly()
    {
        RunWindowFixture fixture{QByteArray()};
        fixture.open();
        fixture.child<QPushButton>("btn2")->click();
        QVERIFY(fixture.dialogs.startFolders.isEmpty());
        QVERIFY(fixture.decrypt(QString()));
    }

    void decryptionScreens_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("one recognised") << QStringList{"report.txt", "an_report_2023-11-05_14-07-09.txt"}
                                        << QStringList{QString(),
                                                       QStringLiteral("ファイル名：an_report_2023-11-05_14-07-09"),
                                                       QStringLiteral("ファイルタイプ：テキストファイル")};
        QTest::newRow("one csv") << QStringList{"an_t_2023-11-05_14-07-09.csv"}
                                 << QStringList{QString(), QStringLiteral("ファイル名：an_t_2023-11-05_14-07-09"),
                                                QStringLiteral("ファイルタイプ：CSVファイル")};
        QTest::newRow("one docx") << QStringList{"an_w_2023-11-05_14-07-09.docx"}
                                  << QStringList{QString(), QStringLiteral("ファイル名：an_w_2023-11-05_14-07-09"),
                                                 QStringLiteral("ファイルタイプ：Wordファイル")};
        QTest::newRow("one not recognised")
            << QStringList{"an_notes.txt"} << errorTop + QStringList{QStringLiteral("anファイルではありません")};
        QTest::newRow("two") << QStringList{"an_x_2023-11-05_14-07-09.txt", "an_notes.txt"}
                             << QStringList{"\n", QStringLiteral("選択された2ファイルを復号化します")};
        QTest::newRow("only sources, ge and fu files")
            << QStringList{"a.txt", "ge_a_2023-11-05_14-07-09.txt", "fu_a_2023-11-05_14-07-09.txt"}
            << QStringList{QString(), QStringLiteral("Error"), QStringLiteral("中断されました"),
                           QStringLiteral("anファイル(.txt .csv .docx)がありません")};
    }
    void decryptionScreens()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, labels);
        RunWindowFixture fixture;
        fixture.open();
        for (const QString& name : files)
            fixture.put(name, "x");
        const auto before = fixture.snapshot();
        DecryptWindow* window = fixture.decrypt(fixture.data);
        QCOMPARE(window->windowTitle(), QStringLiteral("復号化"));
        QCOMPARE(visibleLabels(window), labels);
        QCOMPARE(fixture.snapshot(), before);
    }

    void decryptionRuns_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QStringList>("summary");
        QTest::addColumn<QString>("cause");  // of the last failure, in the report of every file
        // The file the key refuses brings the line on the key (%1: this PC's key file).
        QTest::newRow("a damaged file among them")
            << QStringList{}
            << QStringList{QStringLiteral("一部エラー\n(復号化できなかったファイルがあります)"),
                           QStringLiteral("正常終了:2  エラー:1"),
                           QStringLiteral("3件中1件のファイルはこの PC の鍵では復号化できませんでした。"
                                          "別の PC の鍵で暗号化されたか、壊れているファイルです。"
                                          "この PC の鍵ファイル: %1")}
            << QStringLiteral("an_damaged_2023-11-05_14-07-09.txt\n復号化できませんでした:"
                              "この PC の鍵で暗号化されたファイルではないか、ファイルが壊れています\n");
        QTest::newRow("unrecognised last") << QStringList{"an_zz.txt"}
                                           << QStringList{QStringLiteral("一部エラー\n(anファイルではありません)"),
                                                          QStringLiteral("正常終了:2  エラー:2"),
                                                          QStringLiteral("4件中1件のファイルはこの PC の鍵では"
                                                                         "復号化できませんでした。別の PC の鍵で"
                                                                         "暗号化されたか、壊れているファイルです。"
                                                                         "この PC の鍵ファイル: %1")}
                                           << QStringLiteral("an_zz.txt\nanファイルではありません\n");
    }
    void decryptionRuns()
    {
        QFETCH(QStringList, extra);
        QFETCH(QStringList, summary);
        QFETCH(QString, cause);
        RunWindowFixture fixture;
        fixture.open();
        QPushButton* opener = fixture.child<QPushButton>("btn3");
        fixture.put("a.txt", "alpha");
        fixture.put("b.csv", "beta");
        EncryptWindow* encryptWindow = fixture.encrypted(fixture.data);
        QVERIFY(encryptWindow);
        fixture.put("an_damaged_2023-11-05_14-07-09.txt",
                    "\xEF\xBB\xBF" + QByteArray(200, '9'));  // .txt group: before the csv
        for (const QString& name : extra)
            fixture.put(name, "x");
        const auto before = fixture.snapshot();
        opener->setFocus();  // reached with the keyboard
        DecryptWindow* window = fixture.decrypted(fixture.data);
        QVERIFY(window);
        for (QString& line : summary)
            line.replace(QStringLiteral("%1"),
                         QDir::toNativeSeparators(QFileInfo(fixture.conf + "/tt.hed").absoluteFilePath()));
        QCOMPARE(visibleLabels(window), summary);
        QCOMPARE(fixture.names().filter("fu_").size(), 2);
        QVERIFY(fixture.unchanged(before));
        // Which files, and why: this run's report, from memory.
        button(window, QStringLiteral("エラー内容確認"))->click();
        QTRY_VERIFY(fixture.window->findChildren<DecryptWindow*>().isEmpty());
        // The keyboard is back on the button that opened the run window, not on 終了.
        QTRY_COMPARE(fixture.window->focusWidget(), opener);
        const auto viewers = fixture.window->findChildren<app::TextViewer*>();
        QCOMPARE(viewers.size(), 1);
        const QString shown = viewers.front()->findChild<QPlainTextEdit*>()->toPlainText();
        QVERIFY2(shown.contains(cause), qPrintable(shown));
        QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("an_a_[-_0-9]{19}\\.txt\n正常終了\n"))),
                 qPrintable(shown));
    }

    // A file that cannot be read ends the run with the design's read-error
    // screen, which also says which file and why; エラー内容確認 shows every
    // file handled before it, and the rest as not reached.
    void readErrorScreen()
    {
        RunWindowFixture fixture;
        fixture.open();
        fixture.put("a.txt", "alpha");
        QVERIFY(fixture.encrypted(fixture.data));
        QFile::remove(fixture.data + "/a.txt");
        fixture.put("an_d_2023-11-05_14-07-09.txt", "x");  // damaged: flag 2, goes on
        fixture.put("an_b_2023-11-05_14-07-09.docx", "not a Word document");
        fixture.put("an_c_2023-11-05_14-07-09.docx", "never reached");
        QPushButton* opener = fixture.child<QPushButton>("btn3");
        opener->setFocus();
        DecryptWindow* window = fixture.decrypted(fixture.data);
        QVERIFY(window);
        QCOMPARE(fixture.names().filter("fu_a_").size(), 1);  // the file before it keeps its fu file
        QCOMPARE(fixture.names().filter("fu_").size(), 1);
        QCOMPARE(visibleLabels(window),
                 (QStringList{QStringLiteral("Error"), QString(), QStringLiteral("ファイル読み込みError"),
                              QStringLiteral("an_b_2023-11-05_14-07-09.docx"),
                              QStringLiteral("Word文書(.docx)ではありません")}));
        QCOMPARE(window->findChild<QLabel*>(QStringLiteral("failed_file"))->toolTip(),
                 QDir::toNativeSeparators(QDir(fixture.data).absoluteFilePath("an_b_2023-11-05_14-07-09.docx")));
        QCOMPARE(visibleButtons(window), (QStringList{QStringLiteral("エラー内容確認"), QStringLiteral("終了")}));
        QCOMPARE(overlapsIn(window), QString());
        button(window, QStringLiteral("エラー内容確認"))->click();
        QTRY_VERIFY(fixture.window->findChildren<DecryptWindow*>().isEmpty());
        const auto viewers = fixture.window->findChildren<app::TextViewer*>();
        QCOMPARE(viewers.size(), 1);
        QCOMPARE(viewers.front()->windowTitle(), QStringLiteral("実行結果(今回の復号化)"));
        const QString shown = viewers.front()->findChild<QPlainTextEdit*>()->toPlainText();
        QVERIFY2(shown.contains(QRegularExpression(QStringLiteral("^an_a_[-_0-9]{19}\\.txt\n正常終了\n\n"))),
                 qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("\n\nan_b_2023-11-05_14-07-09.docx\n"
                                               "ファイル読み込みError:Word文書(.docx)ではありません\n\n"
                                               "an_c_2023-11-05_14-07-09.docx\n未処理(実行が中断されました)\n")),
                 qPrintable(shown));
        QTRY_COMPARE(fixture.window->focusWidget(), opener);
    }

    // エラー内容確認 closes the run window: the report it opens begins with
    // the summary's line on the key whenever there is one (a read failure's
    // run too, counting the files it did not reach), so that the
    // explanation and the key file's path stay on the screen.
    void errorDetailsBeginWithTheKeyLine_data()
    {
        QTest::addColumn<QStringList>("failing");  // an files put beside the good one, in the listing's order
        QTest::addColumn<QString>("keyLine");      // how the report begins; empty: with the first file
        QTest::newRow("a refused file among good ones")
            << QStringList{"an_r_2023-11-05_14-07-09.txt"} << QStringLiteral("2件中1件のファイルは");
        QTest::newRow("a damaged file") << QStringList{"an_d_2023-11-05_14-07-09.txt"} << QString();
        QTest::newRow("a read failure after a refused file")
            << QStringList{"an_r_2023-11-05_14-07-09.txt", "an_b_2023-11-05_14-07-09.docx",
                           "an_c_2023-11-05_14-07-09.docx"}
            << QStringLiteral("4件中1件のファイルは");
    }
    void errorDetailsBeginWithTheKeyLine()
    {
        QFETCH(QStringList, failing);
        QFETCH(QString, keyLine);
        RunWindowFixture fixture;
        fixture.open();
        fixture.put("a.txt", "alpha");
        QVERIFY(fixture.encrypted(fixture.data));
        QVERIFY(QFile::remove(fixture.data + "/a.txt"));
        for (const QString& name : failing)
            fixture.put(name, name.startsWith("an_r_")   ? "\xEF\xBB\xBF" + QByteArray(200, '9')  // no block fits
                              : name.startsWith("an_d_") ? QByteArray("x")                        // damaged
                                                         : QByteArray("not a Word document"));
        DecryptWindow* window = fixture.decrypted(fixture.data);
        QVERIFY(window);
        const auto* shownLine = window->findChild<QLabel*>(QStringLiteral("other_key"));
        const QString onScreen = shownLine ? shownLine->text() : QString();
        button(window, QStringLiteral("エラー内容確認"))->click();
        QTRY_VERIFY(fixture.window->findChildren<DecryptWindow*>().isEmpty());
        const auto viewers = fixture.window->findChildren<app::TextViewer*>();
        QCOMPARE(viewers.size(), 1);
        const QString shown = viewers.front()->findChild<QPlainTextEdit*>()->toPlainText();
        const qsizetype firstFile =
            shown.indexOf(QRegularExpression(QStringLiteral("^an_a_"), QRegularExpression::MultilineOption));
        QVERIFY2(firstFile >= 0, qPrintable(shown));
        if (keyLine.isEmpty()) {
            QCOMPARE(firstFile, 0);
            return;
        }
        const QString top = shown.left(firstFile);
        QVERIFY2(top.startsWith(keyLine + QStringLiteral("この PC の鍵では復号化できませんでした。")) &&
                     top.endsWith(QStringLiteral("\n\n")) && top.count(u'\n') == 2,
                 qPrintable(shown));
        QVERIFY2(top.contains(QDir::toNativeSeparators(QFileInfo(fixture.conf + "/tt.hed").absoluteFilePath())),
                 qPrintable(top));
        if (!onScreen.isEmpty())
            QCOMPARE(top.chopped(2), onScreen);
    }

    void singleFileDecryption()
    {
        RunWindowFixture fixture;
        fixture.open();
        fixture.put("report.txt", "内容");
        EncryptWindow* encryptWindow = fixture.encrypted(fixture.data);
        QVERIFY(encryptWindow);
        QFile::rename(fixture.data + "/report.txt", fixture.root.filePath("report.txt"));
        DecryptWindow* window = fixture.decrypted(fixture.data);
        QVERIFY(window);
        QCOMPARE(visibleLabels(window), (QStringList{QString(), QStringLiteral("正常終了")}));
        const QStringList fu = fixture.names().filter("fu_report_");
        QCOMPARE(fu.size(), 1);
        QCOMPARE(testfiles::read(fixture.data + u'/' + fu.front()), QStringLiteral("内容").toUtf8());
    }

    // A long name on the ready screen for one file keeps its beginning and
    // its end; the whole name is in the tooltip.
    void longNameIsElidedInTheMiddle()
    {
        RunWindowFixture fixture;
        fixture.open();
        const QString stem = QStringLiteral("an_2023年度第3四半期営業部門別売上報告書_最終版_2026-12-15_20-06-17");
        fixture.put(stem + ".txt", "x");
        DecryptWindow* window = fixture.decrypt(fixture.data);
        QLabel* name = nullptr;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible() && label->text().startsWith(QStringLiteral("ファイル名：")))
                name = label;
        QVERIFY(name);
        // How much of the beginning fits depends on the font (less under
        // Windows' wider Japanese fonts); nameKeepsItsBeginning weighs it.
        QVERIFY2(name->text().startsWith(QStringLiteral("ファイル名：an_20")), qPrintable(name->text()));
        QVERIFY2(name->text().endsWith(QStringLiteral("20-06-17")), qPrintable(name->text()));
        QVERIFY(name->text().contains(QChar(0x2026)));  // …
        QVERIFY(name->geometry().left() >= 0 && name->geometry().right() < window->width());
        // Its whole path in the tooltip, and its folder told to a screen reader:
        // two run windows of the same words can be told apart.
        QCOMPARE(name->toolTip(), QDir::toNativeSeparators(QDir(fixture.data).absoluteFilePath(stem + ".txt")));
        QCOMPARE(window->accessibleDescription(),
                 QStringLiteral("フォルダー: ") + QDir::toNativeSeparators(QDir(fixture.data).absolutePath()));
        // Announced as a window, as the main window is, not as a filler.
        QCOMPARE(QAccessible::queryAccessibleInterface(window)->role(), QAccessible::Window);
    }

    // However large the text, the one file's name keeps its beginning (what
    // the user named it by); the middle gives way, and the tooltip has it whole.
    void nameKeepsItsBeginning_data()
    {
        QTest::addColumn<int>("points");
        QTest::newRow("default size") << 0;
        QTest::newRow("12 pt") << 12;
        QTest::newRow("14 pt (144 dpi)") << 14;
    }
    void nameKeepsItsBeginning()
    {
        QFETCH(int, points);
        const auto font = withFontSize(points);
        RunWindowFixture fixture;
        fixture.open();
        const QString stem = QStringLiteral("an_議事録_営業部_2026-04_第1回_2027-01-02_01-12-04");
        fixture.put(stem + ".txt", "x");
        DecryptWindow* window = fixture.decrypt(fixture.data);
        QVERIFY(window);
        QLabel* name = nullptr;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible() && label->text().startsWith(QStringLiteral("ファイル名：")))
                name = label;
        QVERIFY(name);
        QVERIFY2(name->text().startsWith(QStringLiteral("ファイル名：an_議事録")), qPrintable(name->text()));
        QVERIFY2(name->text() == QStringLiteral("ファイル名：") + stem || name->text().contains(QChar(0x2026)),
                 qPrintable(name->text()));
        QVERIFY2(name->fontMetrics().horizontalAdvance(name->text()) <= window->width(), qPrintable(name->text()));
        QCOMPARE(name->toolTip(), QDir::toNativeSeparators(QDir(fixture.data).absoluteFilePath(stem + ".txt")));
    }

    // Two run windows of the same words are told apart on screen: a line at
    // the top names the run's folder on the ready screen, while it runs and
    // on its summary, the whole path in its tooltip and its description.
    void folderLineTellsRunsApart_data()
    {
        QTest::addColumn<bool>("decrypt");
        QTest::addColumn<int>("files");
        QTest::newRow("encryption") << false << 2;
        QTest::newRow("decryption of several") << true << 2;
        QTest::newRow("decryption of one") << true << 1;
    }
    void folderLineTellsRunsApart()
    {
        QFETCH(bool, decrypt);
        QFETCH(int, files);
        RunWindowFixture fixture;
        fixture.open();
        QList<app::run_windows::RunWindow*> windows;
        QStringList folders;
        for (const QString& name : {QStringLiteral("営業部"), QStringLiteral("経理部")}) {
            const QString folder = fixture.data + u'/' + name;
            const QString pattern =
                decrypt ? QStringLiteral("/an_x%1_2023-11-05_14-07-09.txt") : QStringLiteral("/f%1.txt");
            for (int i = 0; i < files; ++i)
                testfiles::write(folder + pattern.arg(i), "x");
            folders.append(QDir::toNativeSeparators(QDir(folder).absolutePath()));
            windows.append(decrypt ? static_cast<app::run_windows::RunWindow*>(fixture.decrypt(folder))
                                   : static_cast<app::run_windows::RunWindow*>(fixture.encrypt(folder)));
            QVERIFY(windows.last());
        }
        QStringList lines;
        const auto checkLine = [&](app::run_windows::RunWindow* window, const QString& folder, const char* screen) {
            auto* line = window->findChild<QLabel*>(QStringLiteral("folder"));
            QVERIFY2(line && line->isVisible(), screen);
            QCOMPARE(line->toolTip(), folder);
            QVERIFY2(line->accessibleDescription().contains(folder), qPrintable(line->accessibleDescription()));
            QVERIFY2(line->text().endsWith(QDir(folder).dirName()), qPrintable(line->text()));
            for (const QLabel* other : window->findChildren<QLabel*>())
                if (other != line && other->isVisible())
                    QVERIFY2(line->geometry().bottom() < other->geometry().top(), qPrintable(other->text()));
            QVERIFY2(overlapsIn(window).isEmpty(), qPrintable(overlapsIn(window)));
            QCOMPARE(window->size(), QSize(300, 150));  // the frame's size, at the default text size
            lines.append(line->text());
        };
        checkLine(windows[0], folders[0], "ready");
        checkLine(windows[1], folders[1], "ready");
        QCOMPARE(lines.size(), 2);  // else a check above failed
        QVERIFY2(lines[0] != lines[1], qPrintable(lines[0]));
        QCOMPARE(windows[0]->windowTitle(), decrypt ? QStringLiteral("復号化") : QStringLiteral("暗号化"));
        button(windows[0], decrypt ? QStringLiteral("復号化実行") : QStringLiteral("暗号化実行"))->click();
        checkLine(windows[0], folders[0], "running");
        QTRY_VERIFY(finished(windows[0]));
        checkLine(windows[0], folders[0], "summary");
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[3], lines[0]);
    }

    // The folder line keeps what tells the folder: a long path loses its
    // middle, not the folder's name; files from several folders name the
    // first and count the others, each folder in the tooltip.
    void folderLineFits_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("twoFolders");
        QTest::newRow("a long path") << 0 << false;
        QTest::newRow("a long path at 14 pt") << 14 << false;
        QTest::newRow("files of two folders") << 0 << true;
    }
    void folderLineFits()
    {
        QFETCH(int, points);
        QFETCH(bool, twoFolders);
        const auto font = withFontSize(points);
        RunWindowFixture fixture;
        fixture.open();
        const QString deep =
            fixture.data + QStringLiteral("/2027年度/営業本部/第二営業部/顧客別の月次報告書と議事録/最終版の議事録");
        QStringList paths{deep + QStringLiteral("/a.txt")};
        if (twoFolders)
            paths.append(fixture.data + QStringLiteral("/経理部/b.txt"));
        for (const QString& path : paths)
            testfiles::write(path, "x");
        fixture.window->dropOnEncryption(paths);
        auto* window = listed(fixture.window->findChild<EncryptWindow*>());
        QVERIFY(window);
        QLabel* line = nullptr;
        QTRY_VERIFY((line = window->findChild<QLabel*>(QStringLiteral("folder"))) && line->isVisible());
        const QString native = QDir::toNativeSeparators(deep);
        const QString tail = twoFolders ? QStringLiteral(" ほか1フォルダー") : QString();
        QVERIFY2(line->text().contains(QChar(0x2026)), qPrintable(line->text()));  // …
        QVERIFY2(line->text().startsWith(native.left(3)), qPrintable(line->text()));
        QVERIFY2(line->text().endsWith(QStringLiteral("最終版の議事録") + tail), qPrintable(line->text()));
        QVERIFY2(line->fontMetrics().horizontalAdvance(line->text()) <= window->width() - 20, qPrintable(line->text()));
        QCOMPARE(line->toolTip(),
                 twoFolders ? native + u'\n' + QDir::toNativeSeparators(fixture.data + QStringLiteral("/経理部"))
                            : native);
        QVERIFY2(overlapsIn(window).isEmpty(), qPrintable(overlapsIn(window)));
    }

    // A run that takes its time shows how far it has come, under 実行中...,
    // and the bar goes with the summary.
    void progressBarOnALongRun()
    {
        RunWindowFixture fixture;
        fixture.open();
        // Each file's clock reading takes a while: a slow disk, seen from the window.
        fixture.window->setClock([] {
            QThread::msleep(250);
            return QDateTime::currentDateTime();
        });
        for (int i = 0; i < 6; ++i)
            fixture.put(QStringLiteral("f%1.txt").arg(i), "x");
        EncryptWindow* window = fixture.encrypt(fixture.data);
        button(window, QStringLiteral("暗号化実行"))->click();
        auto* bar = window->findChild<QProgressBar*>(QStringLiteral("progress"));
        QVERIFY(bar);
        QVERIFY(!bar->isVisible());  // not for the first half second
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), 6);
        QVERIFY(bar->y() > window->findChild<QLabel*>(QStringLiteral("txt1"))->y());
        QTRY_VERIFY(bar->value() >= 2);
        QCOMPARE(visibleLabels(window), (QStringList{"\n", QStringLiteral("実行中...")}));  // no text of its own
        QTRY_VERIFY_WITH_TIMEOUT(finished(window), 10000);
        QVERIFY(!bar->isVisible());
        QCOMPARE(visibleLabels(window), (QStringList{"\n", QStringLiteral("正常終了")}));
    }

    void encryptionAndDecryptionAtOnce()
    {
        RunWindowFixture fixture;
        fixture.open();
        const QString other = fixture.root.filePath("other");
        for (int i = 0; i < 30; ++i) {
            fixture.put(QStringLiteral("e%1.txt").arg(i), QByteArray(8000, 'e'));
            testfiles::write(other + QStringLiteral("/d%1.txt").arg(i), QByteArray(8000, 'd'));
        }
        EncryptWindow* prepare = fixture.encrypted(other);
        QVERIFY(prepare);
        EncryptWindow* encryptWindow = fixture.encrypt(fixture.data);
        DecryptWindow* decryptWindow = fixture.decrypt(other);
        button(encryptWindow, QStringLiteral("暗号化実行"))->click();
        button(decryptWindow, QStringLiteral("復号化実行"))->click();
        QTRY_VERIFY(finished(encryptWindow) && finished(decryptWindow));
        QCOMPARE(visibleLabels(encryptWindow).last(), QStringLiteral("正常終了"));
        QCOMPARE(visibleLabels(decryptWindow).last(), QStringLiteral("正常終了"));
        QCOMPARE(testfiles::names(other).filter("fu_").size(), 30);
    }

    void closingMidRunStopsAfterTheCurrentFile()
    {
        RunWindowFixture fixture;
        fixture.open();
        for (int i = 0; i < 200; ++i)
            fixture.put(QStringLiteral("f%1.txt").arg(i, 3, 10, QChar(u'0')), QByteArray(8000, 'x'));
        const auto before = fixture.snapshot();
        QPointer<EncryptWindow> window = fixture.encrypt(fixture.data);
        button(window, QStringLiteral("暗号化実行"))->click();
        window->close();
        QVERIFY(window.isNull() || !window->isVisible());
        QTRY_VERIFY(window.isNull());  // gone at once
        QTRY_COMPARE(fixture.window->workers().running(), 0);
        const int written = static_cast<int>(fixture.names().filter("an_").size());
        QVERIFY2(written < 200, qPrintable(QString::number(written)));
        QCOMPARE(fixture.names().filter(QRegularExpression("^\\.")).size(), 0);  // no temporary file left
        QVERIFY(fixture.unchanged(before));
        // The result log has every file: those written, and the others as not handled.
        const QString log = QString::fromUtf8(testfiles::read(fixture.conf + "/result.hed"));
        QCOMPARE(log.count(QStringLiteral("\n正常終了\n")), written);
        QCOMPARE(log.count(QStringLiteral("\n未処理(実行が中断されました)\n")), 200 - written);
    }

    void executeButtonStartsOneWorker()
    {
        RunWindowFixture fixture;
        fixture.open();
        for (int i = 0; i < 40; ++i)
            fixture.put(QStringLiteral("f%1.txt").arg(i), QByteArray(8000, 'x'));
        EncryptWindow* window = fixture.encrypt(fixture.data);
        QPushButton* execute = button(window, QStringLiteral("暗号化実行"));
        execute->click();
        execute->click();
        window->onExecuteClicked();
        QVERIFY(fixture.window->workers().running() <= 1);
        QTRY_VERIFY(finished(window));
        QCOMPARE(fixture.names().filter("an_").size(), 40);  // each file once
    }

    // After はい the windows go at once, while the run's current file (held
    // here by its clock reading) is still on its way; the program ends once
    // the run has stopped and written its log, every file not reached in it.
    void quittingHidesTheWindowsAtOnce()
    {
        RunWindowFixture fixture;
        fixture.open();
        for (int i = 0; i < 20; ++i)
            fixture.put(QStringLiteral("f%1.txt").arg(i, 3, 10, QChar(u'0')), QByteArray(100, 'x'));
        struct Gate {
            std::mutex mutex;
            std::condition_variable opened;
            bool open = false;
            int readings = 0;
            QStringList events;  // what happened, in order
            void note(const QString& event)
            {
                std::lock_guard lock(mutex);
                events.append(event);
            }
        };
        auto gate = std::make_shared<Gate>();
        fixture.window->setClock([gate] {
            std::unique_lock lock(gate->mutex);
            if (++gate->readings == 3) {  // the third file: held until the test lets it go (10 s at most: no hang)
                gate->events.append(QStringLiteral("file held"));
                if (!gate->opened.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; }))
                    gate->events.append(QStringLiteral("file let go by its timeout"));
            }
            return QDateTime::currentDateTime();
        });
        QPointer<EncryptWindow> window = fixture.encrypt(fixture.data);
        button(window, QStringLiteral("暗号化実行"))->click();
        QTRY_VERIFY(gate->events.contains(QStringLiteral("file held")));
        fixture.dialogs.answerYes = true;
        fixture.window->askToQuit();
        gate->note(QStringLiteral("question answered"));
        // The question says that the run will stop, and how far it got (the design's question without a run).
        QCOMPARE(fixture.dialogs.questions.size(), 1);
        QVERIFY2(fixture.dialogs.questions.front().startsWith(
                     QStringLiteral("確認|システムを終了してもよろしいですか？\n"
                                    "実行中の暗号化は今のファイルで止まります(20ファイル中")),
                 qPrintable(fixture.dialogs.questions.front()));
        // The windows are gone while the file is still held; the program has not ended yet.
        QVERIFY(fixture.window && !fixture.window->isVisible());
        QVERIFY(window && !window->isVisible());
        QCOMPARE(fixture.window->workers().running(), 1);
        QCOMPARE(fixture.quitStatus, -1);
        {
            std::lock_guard lock(gate->mutex);
            gate->open = true;
        }
        gate->opened.notify_all();
        QTRY_COMPARE(fixture.quitStatus, 0);  // once the run has ended
        QTRY_VERIFY(fixture.window.isNull());
        QCOMPARE(gate->events, (QStringList{QStringLiteral("file held"), QStringLiteral("question answered")}));
        // The stopped run's record: each file once, done (its an file written
        // whole) or not reached (nothing of it written); no temporary file left.
        const QString log = QString::fromUtf8(testfiles::read(fixture.conf + "/result.hed"));
        const auto written = fixture.names().filter("an_").size();
        QCOMPARE(log.count(QStringLiteral("\n正常終了\n")), written);
        QCOMPARE(log.count(QStringLiteral("\n未処理(実行が中断されました)\n")), 20 - written);
        QVERIFY(written < 20);
        QCOMPARE(fixture.names().filter(QRegularExpression("^\\.")).size(), 0);
    }

    // The quit question follows the run under it: a run that ends while the
    // question is open (it finishes, or its window is closed) is said to have ended.
    void quitQuestionFollowsTheRun_data()
    {
        QTest::addColumn<bool>("closeWindow");
        QTest::newRow("run finishes") << false;
        QTest::newRow("run window closed") << true;
    }
    void quitQuestionFollowsTheRun()
    {
        QFETCH(bool, closeWindow);
        RunWindowFixture fixture;
        fixture.open();
        for (int i = 0; i < 100; ++i)
            fixture.put(QStringLiteral("f%1.txt").arg(i, 3, 10, QChar(u'0')), QByteArray(8000, 'x'));
        QPointer<EncryptWindow> window = fixture.encrypt(fixture.data);
        button(window, QStringLiteral("暗号化実行"))->click();
        fixture.dialogs.whileAsked = [&] {
            if (closeWindow)
                window->close();
            QTRY_VERIFY(window.isNull() || finished(window));
        };
        fixture.window->askToQuit();  // answered いいえ
        // With a run going, Enter keeps the program (and the run) going.
        QCOMPARE(fixture.dialogs.preselectedAnswers, QList<app::DefaultAnswer>{app::DefaultAnswer::No});
        QVERIFY2(fixture.dialogs.questions.value(0).contains(
                     QStringLiteral("実行中の暗号化は今のファイルで止まります(100ファイル中")),
                 qPrintable(fixture.dialogs.questions.value(0)));
        QCOMPARE(
            fixture.dialogs.questionsLater,
            QStringList{QStringLiteral("確認|システムを終了してもよろしいですか？\n実行中だった暗号化は終わりました")});
        QCOMPARE(fixture.quitStatus, -1);
    }

    // The summary's line on the key comes whenever this key refused some of
    // the files, with their share, and never for files that failed otherwise.
    void keyLineWheneverTheKeyRefusedSome_data()
    {
        QTest::addColumn<bool>("otherKey");  // the failed file's digits fit no block of this key; else cut short
        QTest::addColumn<QString>("line");   // how the line starts; empty: no line
        QTest::newRow("one of three refused") << true << QStringLiteral("3件中1件のファイルはこの PC の鍵では");
        QTest::newRow("one of three damaged") << false << QString();
    }
    void keyLineWheneverTheKeyRefusedSome()
    {
        QFETCH(bool, otherKey);
        QFETCH(QString, line);
        RunWindowFixture fixture;
        fixture.open();
        fixture.put("a.txt", "alpha");
        fixture.put("b.csv", "beta");
        QVERIFY(fixture.encrypted(fixture.data));
        for (const QString& name : fixture.names())
            if (!name.startsWith("an_"))
                QVERIFY(QFile::remove(fixture.data + u'/' + name));
        const QByteArray digits = testfiles::read(fixture.data + u'/' + fixture.names().filter(".txt").front());
        fixture.put("an_failed_2023-11-05_14-07-09.txt",
                    otherKey ? "\xEF\xBB\xBF" + QByteArray(200, '9') : digits.chopped(1));
        DecryptWindow* window = fixture.decrypted(fixture.data);
        QVERIFY(window);
        QCOMPARE(visibleLabels(window).mid(0, 2),
                 (QStringList{QStringLiteral("一部エラー\n(復号化できなかったファイルがあります)"),
                              QStringLiteral("正常終了:2  エラー:1")}));
        auto* keyLine = window->findChild<QLabel*>(QStringLiteral("other_key"));
        if (line.isEmpty()) {
            QVERIFY(!keyLine);
            return;
        }
        QVERIFY(keyLine && keyLine->isVisible());
        QVERIFY2(keyLine->text().startsWith(line), qPrintable(keyLine->text()));
        QVERIFY2(keyLine->text().contains(QStringLiteral("別の PC の鍵")), qPrintable(keyLine->text()));
        QVERIFY2(
            keyLine->text().contains(QDir::toNativeSeparators(QFileInfo(fixture.conf + "/tt.hed").absoluteFilePath())),
            qPrintable(keyLine->text()));
        QVERIFY2(overlapsIn(window).isEmpty(), qPrintable(overlapsIn(window)));
    }

    // What a key file holds besides its digits is told once at the start,
    // in words a user knows. Where it says that files of the key read with
    // what stands around the digits still decrypt, a run shows that they do.
    void keyFileFormNotice_data() { testfiles::addUnusualKeyFileForms(); }
    void keyFileFormNotice()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, notice);
        RunWindowFixture fixture;
        const QString keyPath = fixture.conf + "/tt.hed";
        const bool bothTried = notice.contains(QStringLiteral("両方の鍵を試す"));
        if (bothTried) {
            // Encrypted under the key as its first line reads with its line end.
            QByteArray line = content.startsWith("\xEF\xBB\xBF") ? content.mid(3) : content;
            if (const qsizetype end = line.indexOf("\r\n"); end >= 0)
                line = line.left(end) + '\n';
            fixture.open(QString::fromLatin1(line));
            fixture.put("a.txt", "alpha");
            QVERIFY(fixture.encrypted(fixture.data));
            QVERIFY(QFile::remove(fixture.data + "/a.txt"));
            delete fixture.window.data();
        }
        testfiles::write(keyPath, content);
        const config::ConfFolder conf(fixture.conf, {text::Encoding::Utf8, "\n"});
        fixture.window = app::startMainWindow(conf, fixture.dialogs, QDateTime(QDate(2024, 3, 9), QTime(7, 5, 3)),
                                              {text::Encoding::Utf8, "\n"})
                             .window;
        QVERIFY(fixture.window);
        QCOMPARE(fixture.dialogs.notices,
                 QStringList{notice.arg(QDir::toNativeSeparators(QFileInfo(keyPath).absoluteFilePath()))});
        QCOMPARE(testfiles::read(keyPath), content);
        if (!bothTried)
            return;
        fixture.window->setQuitHandler([&fixture](int status) { fixture.quitStatus = status; });
        fixture.window->show();
        DecryptWindow* window = fixture.decrypted(fixture.data);
        QVERIFY(window);
        QCOMPARE(visibleLabels(window).last(), QStringLiteral("正常終了"));
        QCOMPARE(fixture.names().filter("fu_a_").size(), 1);
    }

    // Files this PC's key refuses, after its key file gave no key and was
    // kept aside: where the key in use is the one made in its place, the
    // summary says this PC's key was replaced, with the kept file, not that
    // the files are another PC's.
    void filesOfAReplacedKey_data()
    {
        QTest::addColumn<QString>("keptName");
        QTest::addColumn<bool>("replacedBy");  // the key in use was made in the kept file's place
        QTest::newRow("replaced by this key") << "tt.hed.unreadable-20240229-235958" << true;
        QTest::newRow("replaced by a key since put back") << "tt.hed.unreadable-20240101-000000" << false;
    }
    void filesOfAReplacedKey()
    {
        QFETCH(QString, keptName);
        QFETCH(bool, replacedBy);
        RunWindowFixture fixture;
        fixture.open(QStringLiteral("20231105141559"));
        fixture.put("a.txt", QStringLiteral("一つ目のファイル").toUtf8());
        QVERIFY(fixture.encrypted(fixture.data));
        for (const QString& name : fixture.names())
            if (!name.startsWith("an_"))
                QVERIFY(QFile::remove(fixture.data + u'/' + name));
        const QString keptPath = fixture.conf + u'/' + keptName;
        testfiles::write(keptPath, QStringLiteral("２０２３１１０５１４１５５９").toUtf8());
        delete fixture.window.data();
        fixture.open(QStringLiteral("20240229235958"));  // a key these files' digits do not fit
        DecryptWindow* window = fixture.decrypted(fixture.data);
        QVERIFY(window);
        auto* line = window->findChild<QLabel*>(QStringLiteral("other_key"));
        QVERIFY(line);
        const QString text = line->text();
        QVERIFY2(text.startsWith(QStringLiteral("どのファイルもこの PC の鍵では復号化できませんでした")),
                 qPrintable(text));
        QCOMPARE(text.contains(QStringLiteral("この PC の鍵は、")), replacedBy);
        QCOMPARE(text.contains(QDir::toNativeSeparators(QFileInfo(keptPath).absoluteFilePath())), replacedBy);
        QCOMPARE(text.contains(QStringLiteral("別の PC の鍵")), !replacedBy);
        QVERIFY2(overlapsIn(window).isEmpty(), qPrintable(overlapsIn(window)));
    }
};

QTEST_MAIN(TestRunWindows)
#include "tst_run_windows.moc"
