#include "app/start_up.h"
#include "app/text_viewer.h"
#include "app/widget_style.h"
#include "filling_disk.h"
#include "gui_fixture.h"
#include "key_file_forms.h"

#include <QAction>
#include <QClipboard>
#include <QFontMetricsF>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>

using namespace zelm::app;

namespace {

// Searches the whole tree of children, which includes separate windows owned by the main one. The
// visibility test keeps a viewer that is closed but not yet destroyed out of the count.
QList<TextViewer*> viewers(const QWidget* window)
{
    QList<TextViewer*> open;
    for (TextViewer* viewer : window->findChildren<TextViewer*>())
        if (viewer->isVisible())
            open.append(viewer);
    return open;
}

// A viewer's size as designed, at (10, 10), or as much of it as the screen
// holds from there with its frame (a small screen, or a large scale).
QSize designedOrOnScreen(const QWidget* viewer, QSize designed)
{
    const QRect free = viewer->screen()->availableGeometry();
    const QSize frame = viewer->frameGeometry().size() - viewer->size();
    return designed.boundedTo(QSize(free.right() + 1 - 10, free.bottom() + 1 - 10) - frame);
}

// Renders the widget with its children into an image and reads one pixel, so it sees the painted
// result and not just the palette. The point is in the widget's own coordinates.
QColor pixel(QWidget* widget, QPoint at)
{
    return widget->grab().toImage().pixelColor(at);
}

// Asks to quit from one place: 0 the 終了 button, 1 the menu item, 2 the close box.
void askToQuitFrom(GuiFixture& fixture, int place)
{
    if (place == 0)
        fixture.child<QPushButton>("btn1")->click();
    else if (place == 1)
        fixture.window->menuBar()->actions().front()->menu()->actions().last()->trigger();
    else
        fixture.window->close();
}

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // The origin is half the difference between the screen and 700 x 450, with the fraction
    // dropped toward zero. For 1920 x 1080 that is 1220 / 2 = 610 and 630 / 2 = 315. For 641 x 449
    // it is -59 / 2 = -29 and -1 / 2 = 0, where rounding down would give -30 and -1. A screen
    // smaller than the window gives a negative origin that is not raised to zero.
    void centring_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("1920 x 1080") << QSize(1920, 1080) << QPoint(610, 315);
        QTest::newRow("1366 x 768") << QSize(1366, 768) << QPoint(333, 159);
        QTest::newRow("1365 wide: 332.5 cut") << QSize(1365, 768) << QPoint(332, 159);
        QTest::newRow("641 wide: -29.5 cut toward zero") << QSize(641, 449) << QPoint(-29, 0);
        QTest::newRow("small screen") << QSize(640, 400) << QPoint(-30, -25);
    }
    void centring()
    {
        QFETCH(QSize, screen);
        QFETCH(QPoint, origin);
        QCOMPARE(centredOrigin(screen, {700, 450}), origin);
    }

    // Start-up that cannot go on tells the user why and gives status 1; a key
    // file that could not be read is kept, and the user told where.
    void startUp_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("notice");
        QTest::newRow("no conf folder") << "no conf" << false << "設定フォルダー"
                                        << "";
        // The cause in the user's words; the system's text (which names the
        // temporary file) goes to the error output only.
        QTest::newRow("key cannot be saved") << "full disk" << false << "原因：ファイルを保存できません"
                                             << "";
        QTest::newRow("unreadable key kept aside, no new one saved")
            << "unreadable key, full disk" << false << "tt.hed.unreadable-20240309-070503」として残してあります"
            << "";
        QTest::newRow("unreadable key kept aside") << "unreadable key" << true << ""
                                                   << "tt.hed.unreadable-20240309-070503";
        QTest::newRow("first start: where the key is, once") << "no key" << true << ""
                                                             << "バックアップしてください";
    }
    void startUp()
    {
        QFETCH(QString, situation);
        QFETCH(bool, starts);
        QFETCH(QString, failure);
        QFETCH(QString, notice);
        GuiFixture fixture;
        if (situation == "no conf")
            QVERIFY(QDir(fixture.conf).removeRecursively());
        if (situation.startsWith("unreadable key"))
            testfiles::write(fixture.conf + "/tt.hed", "\xFF\xFE\xFD");
        std::shared_ptr<zelm::config::FileSaver> saver = std::make_shared<zelm::config::FileSaver>();
        if (situation.endsWith("full disk"))
            saver = std::make_shared<FillingDisk<zelm::config::FileSaver>>();
        const zelm::config::ConfFolder conf(fixture.conf, {zelm::text::Encoding::Utf8, "\n"}, saver);
        const StartUp start = startMainWindow(conf, fixture.dialogs, QDateTime(QDate(2024, 3, 9), QTime(7, 5, 3)),
                                              {zelm::text::Encoding::Utf8, "\n"});
        fixture.window = start.window;
        QCOMPARE(start.window != nullptr, starts);
        QCOMPARE(start.exitStatus, starts ? 0 : 1);
        QCOMPARE(fixture.dialogs.failures.size(), failure.isEmpty() ? 0 : 1);
        if (!failure.isEmpty()) {
            QVERIFY2(fixture.dialogs.failures.front().contains(failure), qPrintable(fixture.dialogs.failures.front()));
            QVERIFY2(!fixture.dialogs.failures.front().contains(".tmp"), qPrintable(fixture.dialogs.failures.front()));
        }
        QCOMPARE(fixture.dialogs.notices.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QVERIFY2(fixture.dialogs.notices.front().contains(notice), qPrintable(fixture.dialogs.notices.front()));
        if (starts)
            QCOMPARE(testfiles::read(fixture.conf + "/tt.hed"), QByteArray("20240309070503"));
        if (situation == "no key") {
            QVERIFY(fixture.dialogs.notices.front().contains(
                QDir::toNativeSeparators(QFileInfo(fixture.conf + "/tt.hed").absoluteFilePath())));
            // The next start finds the key: nothing more is said.
            fixture.dialogs.notices.clear();
            delete start.window;
            fixture.window = startMainWindow(conf, fixture.dialogs, QDateTime(QDate(2024, 3, 9), QTime(7, 6, 0)),
                                             {zelm::text::Encoding::Utf8, "\n"})
                                 .window;
            QVERIFY(fixture.dialogs.notices.isEmpty());
        }
    }

    // A key file that gives no key, whatever its form or encoding: kept
    // aside, a new key made, and the user told at once, in Japanese, where
    // both are and how to go back to the old key; both folder buttons then
    // open their chooser. A key that is one stays, and nothing is said.
    void keyFileThatGivesNoKey_data() { testfiles::addKeyFileForms(); }
    void keyFileThatGivesNoKey()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, replaced);
        GuiFixture fixture;
        const QString keyPath = fixture.conf + "/tt.hed";
        testfiles::write(keyPath, content);
        // The platform's encoding as on Japanese Windows.
        const zelm::text::TextFormat cp932{zelm::text::Encoding::Cp932, "\r\n"};
        const zelm::config::ConfFolder conf(fixture.conf, cp932);
        const StartUp start =
            startMainWindow(conf, fixture.dialogs, QDateTime(QDate(2024, 3, 9), QTime(7, 5, 3)), cp932);
        fixture.window = start.window;
        QVERIFY(start.window);
        QCOMPARE(fixture.dialogs.failures, QStringList());
        const QString keptPath = fixture.conf + "/tt.hed.unreadable-20240309-070503";
        if (replaced) {
            QCOMPARE(fixture.dialogs.notices.size(), 1);
            const QString notice = fixture.dialogs.notices.front();
            for (const QString& path : {keptPath, keyPath})
                QVERIFY2(notice.contains(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath())),
                         qPrintable(notice));
            QVERIFY2(notice.contains(QStringLiteral("元の鍵の14桁の数字")), qPrintable(notice));
            QVERIFY2(notice.contains(QStringLiteral("起動し直してください")), qPrintable(notice));
            QVERIFY2(!notice.contains(QStringLiteral("key text")), qPrintable(notice));
            QCOMPARE(testfiles::read(keyPath), QByteArray("20240309070503"));
            QCOMPARE(testfiles::read(keptPath), content);
        } else {
            QCOMPARE(fixture.dialogs.notices, QStringList());
            QCOMPARE(testfiles::read(keyPath), content);
            QVERIFY(!QFile::exists(keptPath));
        }
        // Neither folder button does nothing: each asks for its folder.
        start.window->show();
        fixture.window->findChild<QPushButton*>("btn2")->click();
        fixture.window->findChild<QPushButton*>("btn3")->click();
        QCOMPARE(fixture.dialogs.startFolders.size(), 2);
    }

    // A key file in an unusual form (its digits with a line end, as an
    // editor saves it) is told of at the first start that finds it, not at
    // every start; the file stays as it is.
    void keyFileFormToldOnce()
    {
        GuiFixture fixture;
        const QString keyPath = fixture.conf + "/tt.hed";
        testfiles::write(keyPath, "20231105141559\r\n");
        const zelm::config::ConfFolder conf(fixture.conf, {zelm::text::Encoding::Utf8, "\n"});
        const QDateTime now(QDate(2024, 3, 9), QTime(7, 5, 3));
        fixture.window = startMainWindow(conf, fixture.dialogs, now, {zelm::text::Encoding::Utf8, "\n"}).window;
        QVERIFY(fixture.window);
        QCOMPARE(fixture.dialogs.notices.size(), 1);
        QVERIFY2(
            fixture.dialogs.notices.front().contains(QDir::toNativeSeparators(QFileInfo(keyPath).absoluteFilePath())),
            qPrintable(fixture.dialogs.notices.front()));
        delete fixture.window.data();
        fixture.dialogs.notices.clear();
        fixture.window = startMainWindow(conf, fixture.dialogs, now, {zelm::text::Encoding::Utf8, "\n"}).window;
        QVERIFY(fixture.window);
        QCOMPARE(fixture.dialogs.notices, QStringList());
        QCOMPARE(testfiles::read(keyPath), QByteArray("20231105141559\r\n"));
    }

    // Under CP932, names it cannot hold (Hangul, 𠮷, é) come back whole from
    // the configuration files: the start folder of the next chooser, and the
    // last encryption's log in its viewer.
    void configurationFilesKeepEveryName()
    {
        GuiFixture fixture;
        const zelm::text::TextFormat cp932{zelm::text::Encoding::Cp932, "\r\n"};
        fixture.window = new MainWindow(QStringLiteral("20231105141559"), zelm::config::ConfFolder(fixture.conf, cp932),
                                        fixture.dialogs, cp932);
        MainWindow* window = fixture.window;
        window->show();
        const QString folder =
            QStringLiteral("/data/") + QString::fromUcs4(U"\U00020BB7") + QStringLiteral("田さんの資料");
        fixture.dialogs.folders = {folder};
        window->chooseInitialFolder();
        window->findChild<QPushButton*>("btn2")->click();  // its chooser cancelled
        QCOMPARE(fixture.dialogs.startFolders.value(1), folder);
        zelm::config::ConfFolder(fixture.conf, cp932)
            .writeResultLog({{QStringLiteral("한글메모.txt"), QStringLiteral("正常終了")},
                             {QStringLiteral("Café_menu.txt"), QStringLiteral("正常終了")}});
        window->showLastResults();
        QCOMPARE(viewers(window).size(), 1);
        QCOMPARE(viewers(window).front()->findChild<QPlainTextEdit*>()->toPlainText(),
                 QStringLiteral("한글메모.txt\n正常終了\n\nCafé_menu.txt\n正常終了\n\n"));
    }

    void mainWindow()
    {
        GuiFixture fixture;
        MainWindow* window = fixture.open();
        QCOMPARE(window->windowTitle(), QStringLiteral("zelm"));
        // The 700 x 450 belongs to the content widget. The window itself is larger by at least its
        // menu bar, which is why its size is only checked for being fixed.
        QWidget* content = fixture.child<QWidget>("content");
        QCOMPARE(content->size(), QSize(700, 450));
        QCOMPARE(window->minimumSize(), window->maximumSize());  // fixed size
        // Its 700 x 450 centred on the screen, the half pixel cut toward the top-left.
        const QRect screen = window->screen()->geometry();
        // Doubling the position avoids halves. An even difference gives 0, as in 2 * 610 + 700 -
        // 1920; an odd one gives -1, as in 2 * 332 + 700 - 1365. The range from -1 to 0 therefore
        // allows just the cut half pixel. The sum presumes a screen that starts at 0,0 and is no
        // smaller than the window.
        const QPoint offCentre = 2 * window->pos() + QPoint(700, 450) - QPoint(screen.width(), screen.height());
        QVERIFY2(offCentre.x() >= -1 && offCentre.x() <= 0 && offCentre.y() >= -1 && offCentre.y() <= 0,
                 qPrintable(QStringLiteral("%1,%2").arg(window->x()).arg(window->y())));
        // The point 5,5 lies clear of every label and button, so it shows the bare background.
        QCOMPARE(pixel(content, {5, 5}), QColor(0xBE, 0xBE, 0xBE));
    }

    // QSize() is -1 x -1, so such a row fails both "greater than 0" tests in labels() and is
    // measured by its text. The s3 row mixes the two: 100 characters wide, but as high as its
    // text.
    void labels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("points");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("foreground");  // invalid: the default
        QTest::addColumn<QSize>("chars");        // characters x lines; 0: fits its text
        const QColor gray(0xBE, 0xBE, 0xBE);
        QTest::newRow("t1") << "t1" << QStringLiteral("※入力可能ファイル") << 14 << QPoint(50, 295) << gray
                            << QColor(Qt::white) << QSize();
        QTest::newRow("t2") << "t2" << QStringLiteral("・テキストファイル(.txt)") << 14 << QPoint(50, 320) << gray
                            << QColor(Qt::white) << QSize();
        QTest::newRow("t3") << "t3" << QStringLiteral("・CSVファイル(.csv)") << 14 << QPoint(50, 342) << gray
                            << QColor(Qt::white) << QSize();
        QTest::newRow("t4") << "t4" << QStringLiteral("・Word文書ファイル(.docx)") << 14 << QPoint(50, 364) << gray
                            << QColor(Qt::white) << QSize();
        QTest::newRow("s1") << "s1" << QStringLiteral("暗号化") << 18 << QPoint(30, 100) << QColor(0xe6, 0xe6, 0xfa)
                            << QColor() << QSize(23, 7);
        QTest::newRow("s2") << "s2" << QStringLiteral("復号化") << 18 << QPoint(360, 100) << QColor(0xff, 0xe4, 0xb5)
                            << QColor() << QSize(23, 7);
        QTest::newRow("s3") << "s3" << QStringLiteral("Copyright (C) 2026 zelm") << 10 << QPoint(0, 420) << gray
                            << QColor(Qt::white) << QSize(100, 0);
    }
    void labels()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, points);
        QFETCH(QPoint, at);
        QFETCH(QColor, background);
        QFETCH(QColor, foreground);
        QFETCH(QSize, chars);
        GuiFixture fixture;
        fixture.open();
        auto* label = fixture.window->findChild<QLabel*>(name);
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->font().pointSize(), points);
        QCOMPARE(label->pos(), at);
        // The colour behind the text: the label's own, or the window's grey seen through it.
        const QWidget* painted = label->autoFillBackground() ? label : label->parentWidget();
        QCOMPARE(painted->palette().color(QPalette::Window), background);
        // A palette colour is painted behind a widget only if the widget fills its background, so
        // the colour compared above would prove nothing without this.
        QVERIFY(painted->autoFillBackground());
        if (foreground.isValid())
            QCOMPARE(label->palette().color(QPalette::WindowText), foreground);
        // A character is the width of the digit 0, a line the line spacing of
        // the label's font; "fits" is the size of the text as Qt lays it out.
        const QFontMetrics metrics(label->font());
        // The 2000 x 2000 rectangle is only room for the layout. It is larger than any of these
        // texts, so it does not limit the measured size.
        const QSize fits = metrics.boundingRect(QRect(0, 0, 2000, 2000), 0, label->text()).size();
        QCOMPARE(label->width(), chars.width() > 0 ? chars.width() * metrics.horizontalAdvance(u'0') : fits.width());
        // For the panels at y 100 the limit is 295 - 100 = 195. With a line spacing of 27, seven
        // lines take 189 and fit; with 30 they would take 210 and are cut to 195.
        if (chars.height() > 0)  // the panels stop above the list of input files at y 295
            QCOMPARE(label->height(), qMin(chars.height() * metrics.lineSpacing(), 295 - at.y()));
        else
            QCOMPARE(label->height(), fits.height());
    }

    // With a taller font than this platform's (Windows' fonts under Wine
    // are), no label or button covers the list of input files.
    void inputListStaysVisibleWithATallFont()
    {
        // The font belongs to the whole application and would leak into later cases. The guard
        // keeps its own copy and runs on every way out, including the early return of a failed
        // check.
        const QFont before = QApplication::font();
        const auto restore = qScopeGuard([before] { QApplication::setFont(before); });  // however the case ends
        QFont tall = before;
        tall.setPointSize(before.pointSize());
        // Only the family changes; the point size stays. If the family is not installed, Qt picks
        // a substitute and the case runs with that.
        tall.setFamily(QStringLiteral("Noto Sans CJK JP"));
        tall.setLetterSpacing(QFont::PercentageSpacing, 100);
        // Set before the window is built, so that everything measured from a font during
        // construction uses this one.
        QApplication::setFont(tall);
        GuiFixture fixture;
        fixture.open();
        for (const char* line : {"t1", "t2", "t3", "t4"}) {
            // geometry() is relative to the parent widget, so comparing these rectangles is
            // meaningful only while the labels, panels and buttons share one parent.
            const QRect listed = fixture.child<QLabel>(line)->geometry();
            for (const char* panel : {"s1", "s2", "btn2", "btn3"})
                QVERIFY2(!fixture.child<QWidget>(panel)->geometry().intersects(listed),
                         qPrintable(QStringLiteral("%1 covers %2").arg(panel, line)));
        }
        // Lines of a tall font overlap the one above; the later label must
        // not paint over the earlier one's text (the brackets of "(.csv)").
        const char* list[] = {"t1", "t2", "t3", "t4"};
        // Walks the neighbouring pairs t1/t2, t2/t3 and t3/t4; the bound stops before the last
        // label, which has none below it.
        for (std::size_t above = 0; above + 1 < std::size(list); ++above) {
            const auto* upper = fixture.child<QLabel>(list[above]);
            const auto* lower = fixture.child<QLabel>(list[above + 1]);
            // boundingRect() of a text is relative to its baseline, so its top is negative. Adding
            // the ascent moves it to the label's top edge, and adding the label's position moves
            // it into the parent's coordinates. With an ascent of 20 and a top of -18, the text of
            // a label at y 320 starts at 322.
            const QRect text = upper->fontMetrics()
                                   .boundingRect(upper->text())
                                   .translated(upper->geometry().topLeft() + QPoint(0, upper->fontMetrics().ascent()));
            // Overlap alone is allowed: a label that does not fill its background leaves the text
            // beneath it visible. Only a filled label that reaches into that text fails.
            QVERIFY2(!lower->autoFillBackground() || !lower->geometry().intersects(text),
                     qPrintable(QStringLiteral("%1 paints over the text of %2").arg(list[above + 1], list[above])));
        }
    }

    void versionLabelOverTheCopyrightLine()
    {
        GuiFixture fixture;
        fixture.open();
        auto* version = fixture.child<QLabel>("s4");
        // The two literals are joined at compile time, so ZELM_VERSION has to be defined as a
        // quoted string.
        QCOMPARE(version->text(), QStringLiteral("ver. " ZELM_VERSION));
        QCOMPARE(version->y(), 420);
        // right() is the last column inside the label, x + width - 1, so below 700 means that the
        // label ends within the content. Its x depends on the width of the version text and is
        // only held to the right half.
        QVERIFY(version->geometry().right() < 700 && version->x() > 350);
        QCOMPARE(version->font().pointSize(), 10);
        // Created after the copyright line, so it lies on top of it.
        const auto children = fixture.child<QWidget>("content")->children();
        // The order of children() is also the stacking order of siblings, and raise() or lower()
        // moves a widget within it. The check therefore also catches a later call that puts s4
        // beneath s3.
        QVERIFY(children.indexOf(version) > children.indexOf(fixture.child<QLabel>("s3")));
    }

    // Unlike in labels_data(), chars gives minimum sizes here, since a style may need more room
    // around the text.
    void buttons_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QSize>("chars");
        QTest::newRow("btn1") << "btn1" << QStringLiteral("終了") << 20 << false << QPoint(600, 20)
                              << QColor(0xd7, 0xee, 0xff) << QSize(4, 1);
        QTest::newRow("btn2") << "btn2" << QStringLiteral("フォルダーを選ぶ") << 17 << false << QPoint(60, 160)
                              << QColor(0xff, 0xff, 0x99) << QSize(20, 3);
        QTest::newRow("btn3") << "btn3" << QStringLiteral("フォルダーを選ぶ") << 17 << false << QPoint(390, 160)
                              << QColor(0xff, 0xee, 0xff) << QSize(20, 3);
        QTest::newRow("btn4") << "btn4" << QStringLiteral("操作方法") << 22 << false << QPoint(30, 20)
                              << QColor(0xea, 0xd9, 0xef) << QSize(8, 1);
        QTest::newRow("btn5") << "btn5" << QStringLiteral("元データファイルの作成") << 12 << true << QPoint(194, 20)
                              << QColor(0xea, 0xd9, 0xef) << QSize(19, 2);
    }
    void buttons()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, points);
        QFETCH(bool, bold);
        QFETCH(QPoint, at);
        QFETCH(QColor, background);
        QFETCH(QSize, chars);
        GuiFixture fixture;
        fixture.open();
        auto* button = fixture.window->findChild<QPushButton*>(name);
        QVERIFY(button);
        QCOMPARE(button->text(), text);
        QCOMPARE(button->font().pointSize(), points);
        QCOMPARE(button->font().bold(), bold);
        QCOMPARE(button->pos(), at);
        // At least its characters and lines, and never so small that its text is cut.
        const QFontMetrics metrics(button->font());
        QVERIFY(button->width() >= chars.width() * metrics.horizontalAdvance(u'0'));
        QVERIFY(button->height() >= chars.height() * metrics.lineSpacing());
        QVERIFY(button->width() >= button->sizeHint().width() && button->height() >= button->sizeHint().height());
        // Two pixels in from the left edge at half height is beside the centred text, so the fill
        // colour shows there. A frame wider than that, or a shaded fill, would make this fail.
        QCOMPARE(pixel(button, {2, button->height() / 2}), background);
    }

    // No larger than that either: the buttons stay inside the window and apart,
    // and each folder button lies on its panel.
    void buttonsWhereTheLayoutPutsThem()
    {
        GuiFixture fixture;
        fixture.open();
        const QRect content = fixture.child<QWidget>("content")->rect();
        const char* const buttons[] = {"btn1", "btn2", "btn3", "btn4", "btn5"};
        for (const char* name : buttons) {
            const QRect at = fixture.child<QWidget>(name)->geometry();
            QVERIFY2(content.contains(at), name);
            // Each pair is compared in both directions, which costs little and keeps the loop
            // plain. The name test skips the button itself, which would always intersect.
            for (const char* other : buttons)
                if (qstrcmp(other, name) != 0)
                    QVERIFY2(!at.intersects(fixture.child<QWidget>(other)->geometry()),
                             qPrintable(QStringLiteral("%1 overlaps %2").arg(name, other)));
        }
        // The whole button must lie on the panel, not just touch it; this is where a button grown
        // by a wide font would show.
        QVERIFY(fixture.child<QWidget>("s1")->geometry().contains(fixture.child<QWidget>("btn2")->geometry()));
        QVERIFY(fixture.child<QWidget>("s2")->geometry().contains(fixture.child<QWidget>("btn3")->geometry()));
    }

    void menus()
    {
        GuiFixture fixture;
        fixture.open();
        QStringList texts;
        // Flattens the menu bar into one list: menu titles as they are, items indented by two
        // spaces, separators as dashes. One comparison then covers texts, order and grouping.
        // Other cases pick items by position, such as at(1), at(2) and last(), and a separator
        // counts as an action, so a change of order here affects them too.
        for (QAction* menu : fixture.window->menuBar()->actions()) {
            texts.append(menu->text());
            for (QAction* item : menu->menu()->actions())
                texts.append(item->isSeparator() ? QStringLiteral("---") : QStringLiteral("  ") + item->text());
            QVERIFY(!menu->menu()->isTearOffEnabled());
        }
        // The design's texts, with access keys as Japanese Windows programs show them.
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("ファイル(&F)"), QStringLiteral("  初期表示フォルダーの変更(&D)"),
                              QStringLiteral("  前回の実行結果を表示(&R)"), QStringLiteral("  ge作成設定(&G)"), "---",
                              QStringLiteral("  終了(&X)"), QStringLiteral("ヘルプ(&H)"),
                              QStringLiteral("  操作方法(&M)"), QStringLiteral("  元データファイルの作成(&T)")}));
    }

    void exitAsksFromEveryPlace_data()
    {
        QTest::addColumn<int>("place");  // 0 button, 1 menu item, 2 close request
        QTest::newRow("button") << 0;
        QTest::newRow("menu item") << 1;
        QTest::newRow("close box") << 2;
    }
    void exitAsksFromEveryPlace()
    {
        QFETCH(int, place);
        GuiFixture fixture;
        testfiles::write(fixture.conf + "/readme.txt", "manual");
        MainWindow* window = fixture.open();
        window->showManual();
        window->openGeSettings();
        const auto ask = [&] { askToQuitFrom(fixture, place); };
        ask();  // answered いいえ
        QCOMPARE(fixture.dialogs.questions, QStringList{QStringLiteral("確認|システムを終了してもよろしいですか？")});
        // No run going: the question box keeps the platform's preselected はい.
        QCOMPARE(fixture.dialogs.preselectedAnswers, QList<DefaultAnswer>{DefaultAnswer::Yes});
        QVERIFY(fixture.window && fixture.window->isVisible());
        QCOMPARE(viewers(window).size(), 1);
        QVERIFY(fixture.child<QWidget>("gsw")->isVisible());
        QCOMPARE(fixture.quitStatus, -1);

        fixture.dialogs.answerYes = true;
        ask();
        QCOMPARE(fixture.quitStatus, 0);
        QTRY_VERIFY(fixture.window.isNull());  // destroyed with every window it holds
    }

    // A second 終了 while the question is open (Enter on the button, then a
    // click queued behind it on a busy machine) asks nothing more: one box,
    // whose answer counts.
    void secondExitWhileAskedAsksNothingMore_data() { exitAsksFromEveryPlace_data(); }
    void secondExitWhileAskedAsksNothingMore()
    {
        QFETCH(int, place);
        GuiFixture fixture;
        fixture.open();
        const auto ask = [&] { askToQuitFrom(fixture, place); };
        fixture.dialogs.whileAsked = [&] {
            fixture.dialogs.whileAsked = nullptr;  // asked once more at most
            ask();
        };
        ask();  // answered いいえ
        QCOMPARE(fixture.dialogs.questions, QStringList{QStringLiteral("確認|システムを終了してもよろしいですか？")});
        QVERIFY(fixture.window && fixture.window->isVisible());
        QCOMPARE(fixture.quitStatus, -1);
    }

    // The content is what sys.hed holds at the start. The second row has an extra line to show
    // that only the setting changes and the rest of the file is kept.
    void geDialog_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("button");  // 1 make, 2 do not make
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("off, turned on") << QByteArray("ge:false") << QStringLiteral("現在の設定：geを作成しない") << 1
                                        << QByteArray("ge:true");
        QTest::newRow("on, turned off") << QByteArray("ge:true\nmemo") << QStringLiteral("現在の設定：geを作成する")
                                        << 2 << QByteArray("ge:false\nmemo");
        QTest::newRow("already on: untouched")
            << QByteArray("ge:true") << QStringLiteral("現在の設定：geを作成する") << 1 << QByteArray("ge:true");
    }
    void geDialog()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, line);
        QFETCH(int, button);
        QFETCH(QByteArray, after);
        GuiFixture fixture(content);
        MainWindow* window = fixture.open();
        window->openGeSettings();
        window->openGeSettings();  // a second dialog beside the first
        // Both dialogs carry the same object name, and children are listed in order of creation,
        // so front() is the one opened first.
        const auto dialogs = window->findChildren<QWidget*>("gsw");
        QCOMPARE(dialogs.size(), 2);
        QWidget* first = dialogs.front();
        QCOMPARE(first->windowTitle(), QStringLiteral("ge設定"));
        QCOMPARE(first->size(), QSize(300, 200));
        QCOMPARE(first->findChild<QLabel*>("gsw_t1")->text(),
                 QStringLiteral("元データ確認用のgeファイルを作成しますか？"));
        QCOMPARE(first->findChild<QLabel*>("gsw_t2")->text(), line);
        QCOMPARE(first->findChild<QLabel*>("gsw_t2")->pos(), QPoint(20, 50));
        QCOMPARE(first->findChild<QPushButton*>("gsw_btn1")->pos(), QPoint(55, 100));
        QCOMPARE(first->findChild<QPushButton*>("gsw_btn2")->pos(), QPoint(55, 135));
        first->findChild<QPushButton*>(button == 1 ? "gsw_btn1" : "gsw_btn2")->click();
        QCOMPARE(testfiles::read(fixture.conf + "/sys.hed"), after);
        // The click writes the setting at once, but the dialog may be removed only when events are
        // processed, hence the wait for the count to fall to one.
        QTRY_COMPARE(window->findChildren<QWidget*>("gsw").size(), 1);
        QWidget* second = window->findChildren<QWidget*>("gsw").front();
        QCOMPARE(second->findChild<QLabel*>("gsw_t2")->text(), line);  // not refreshed
        QVERIFY(second->findChild<QPushButton*>("gsw_btn1")->isVisible());
        // Esc closes it as it closes every window of the program, the setting untouched.
        QTest::keyClick(second, Qt::Key_Escape);
        QTRY_VERIFY(window->findChildren<QWidget*>("gsw").isEmpty());
        // The file must still hold what the first dialog wrote, which shows that closing with Esc
        // writes nothing, not even the old state that the second dialog displays.
        QCOMPARE(testfiles::read(fixture.conf + "/sys.hed"), after);
    }

    // The keyboard starts on the button of the current setting: Enter keeps
    // the setting as it is (and closes the dialog).
    void geDialogKeyboardStartsOnTheCurrentSetting_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("focused");
        QTest::newRow("off") << QByteArray("ge:false") << "gsw_btn2";
        QTest::newRow("on") << QByteArray("ge:true\nmemo") << "gsw_btn1";
    }
    void geDialogKeyboardStartsOnTheCurrentSetting()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, focused);
        GuiFixture fixture(content);
        MainWindow* window = fixture.open();
        window->openGeSettings();
        QPointer<QWidget> dialog = window->findChild<QWidget*>("gsw");
        QVERIFY(dialog);
        QVERIFY(dialog->focusWidget());
        QCOMPARE(dialog->focusWidget()->objectName(), focused);
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(testfiles::read(fixture.conf + "/sys.hed"), content);
    }

    void geDialogWithoutSettingsFile()
    {
        // The braces matter: with round brackets C++ would read this as the declaration of a
        // function. The null array stands for no settings file.
        GuiFixture fixture{QByteArray()};
        MainWindow* window = fixture.open();
        fixture.window->menuBar()
            ->actions()
            .front()
            ->menu()
            ->actions()
            .at(2)
            ->trigger();  // ge作成設定: caught, not thrown
        QWidget* dialog = window->findChild<QWidget*>("gsw");
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(dialog->findChild<QLabel*>("gsw_t1"));
        // With no setting to read, the dialog shows the question alone: no line for the current
        // state and no button that could write one.
        QVERIFY(!dialog->findChild<QLabel*>("gsw_t2"));
        QVERIFY(!dialog->findChild<QPushButton*>());
    }

    // ge設定 opens where a viewer would: at (10, 10), moved on past a window
    // of the program standing there, so that a later one does not hide it
    // whole, and always within the screen's free area.
    void geDialogPlacedLikeTheViewers_data()
    {
        QTest::addColumn<QStringList>("opened");    // in order: "ge" ge設定, "viewer" the editor notes
        QTest::addColumn<QList<QPoint>>("places");  // of the first ones opened
        const QPoint first(10, 10);
        const QPoint next = first + QPoint(cascadeStep, cascadeStep);
        QTest::newRow("alone") << QStringList{"ge"} << QList<QPoint>{first};
        QTest::newRow("after a viewer") << QStringList{"viewer", "ge"} << QList<QPoint>{first, next};
        QTest::newRow("a viewer after it") << QStringList{"ge", "viewer"} << QList<QPoint>{first, next};
        QTest::newRow("after another ge設定") << QStringList{"ge", "ge"} << QList<QPoint>{first, next};
        QTest::newRow("many, to the screen's edge")
            << QStringList(30, QStringLiteral("ge")) << QList<QPoint>{first, next, next + next - first};
    }
    void geDialogPlacedLikeTheViewers()
    {
        QFETCH(QStringList, opened);
        QFETCH(QList<QPoint>, places);
        GuiFixture fixture;
        testfiles::write(fixture.conf + "/texteditor.txt", "notes");
        MainWindow* window = fixture.open();
        QList<QWidget*> windows;
        for (const QString& kind : opened) {
            if (kind == u"ge")
                window->openGeSettings();
            else
                window->showTextEditorNotes();
            windows.append(window->findChildren<QWidget*>(kind == u"ge" ? "gsw" : "texteditor.txt").last());
            QVERIFY(windows.last()->isVisible());
        }
        QSet<QPoint> distinct;
        for (qsizetype i = 0; i < windows.size(); ++i) {
            const QRect frame = windows[i]->frameGeometry();
            if (i < places.size())
                QCOMPARE(frame.topLeft(), places[i]);
            QVERIFY2(windows[i]->screen()->availableGeometry().contains(frame),
                     qPrintable(QStringLiteral("%1: %2,%3 %4x%5")
                                    .arg(i)
                                    .arg(frame.x())
                                    .arg(frame.y())
                                    .arg(frame.width())
                                    .arg(frame.height())));
            distinct.insert(frame.topLeft());
        }
        QVERIFY2(distinct.size() >= qMin<qsizetype>(windows.size(), 5), qPrintable(QString::number(distinct.size())));
    }

    // The help texts as shipped line up their columns in the viewer's font,
    // at the default size and half as large again: in each table, every
    // row's description starts at the same pixel.
    void shippedHelpColumnsLineUp_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("scale");
        for (const char* file : {"readme.txt", "texteditor.txt"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 at 1x").arg(file))) << QString::fromLatin1(file) << 1.0;
            QTest::newRow(qPrintable(QStringLiteral("%1 at 1.5x").arg(file))) << QString::fromLatin1(file) << 1.5;
        }
    }
    void shippedHelpColumnsLineUp()
    {
        QFETCH(QString, file);
        QFETCH(double, scale);
        const QString text =
            QString::fromUtf8(testfiles::read(QStringLiteral(ZELM_TEST_DATA "/../../dist/conf/") + file));
        QVERIFY(!text.isEmpty());
        TextViewer viewer(nullptr, file, {700, 600});
        QFont font = viewer.findChild<QPlainTextEdit*>()->font();
        font.setPointSizeF(font.pointSizeF() * scale);
        const QFontMetricsF metrics(font);
        // A table: rows of a label, two or more spaces and a description (or
        // a description continued under the one above), one after another.
        static const QRegularExpression row(QStringLiteral("^( {0,2}\\S.*?\\S {2,}| {8,})(\\S)"));
        QList<qreal> starts;
        QStringList rows;
        const auto checkTable = [&] {
            for (qsizetype i = 1; i < starts.size(); ++i)
                QVERIFY2(qAbs(starts[i] - starts.front()) < 0.5, qPrintable(QStringLiteral("%1 starts at %2, %3 at %4")
                                                                                .arg(rows[i])
                                                                                .arg(starts[i])
                                                                                .arg(rows.front())
                                                                                .arg(starts.front())));
            starts.clear();
            rows.clear();
        };
        for (const QString& line : text.split(u'\n')) {
            const auto match = row.match(line);
            if (!match.hasMatch()) {
                checkTable();
                continue;
            }
            starts.append(metrics.horizontalAdvance(line.left(match.capturedStart(2))));
            rows.append(line.left(20));
        }
        checkTable();
    }

    void helpViewers_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");  // null: missing
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("shown");
        QTest::newRow("manual, under where the key is") << "readme.txt" << QByteArray("操作\r\n方法") << true
                                                        << QStringLiteral("この PC の鍵ファイル: <key>\n\n操作\n方法");
        QTest::newRow("editor notes") << "texteditor.txt" << QByteArray("notes") << true << QStringLiteral("notes");
        QTest::newRow("missing") << "readme.txt" << QByteArray() << false << QString();
        QTest::newRow("not UTF-8: empty view") << "texteditor.txt" << QByteArray("\x82\xA0") << true << QString();
    }
    void helpViewers()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(bool, opens);
        QFETCH(QString, shown);
        GuiFixture fixture;
        if (!content.isNull())
            testfiles::write(fixture.conf + u'/' + file, content);
        MainWindow* window = fixture.open();
        fixture.child<QPushButton>(file == u"readme.txt" ? "btn4" : "btn5")->click();
        const auto open = viewers(window);
        QCOMPARE(open.size(), opens ? 1 : 0);
        if (!opens)
            return;
        TextViewer* viewer = open.front();
        QCOMPARE(viewer->windowTitle(),
                 file == u"readme.txt" ? QStringLiteral("操作方法") : QStringLiteral("テキストエディタ使用上の注意"));
        QCOMPARE(viewer->pos(), QPoint(10, 10));
        QTRY_COMPARE(viewer->size(),
                     designedOrOnScreen(viewer, file == u"readme.txt" ? QSize(700, 600) : QSize(800, 600)));
        QVERIFY2(viewer->screen()->availableGeometry().contains(viewer->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                                .arg(viewer->frameGeometry().x())
                                .arg(viewer->frameGeometry().y())
                                .arg(viewer->frameGeometry().width())
                                .arg(viewer->frameGeometry().height())
                                .arg(viewer->screen()->availableGeometry().width())
                                .arg(viewer->screen()->availableGeometry().height())));
        QCOMPARE(
            viewer->findChild<QPlainTextEdit*>()->toPlainText(),
            QString(shown).replace(QStringLiteral("<key>"),
                                   QDir::toNativeSeparators(QFileInfo(fixture.conf + "/tt.hed").absoluteFilePath())));
        QVERIFY(viewer->findChild<QPlainTextEdit*>()->isReadOnly());
        QCOMPARE(viewer->findChild<QPlainTextEdit*>()->wordWrapMode(), QTextOption::WrapAnywhere);
        // The help texts' columns line up: a Japanese character is exactly two Latin ones wide.
        const QFontMetricsF metrics(viewer->findChild<QPlainTextEdit*>()->font());
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("操作方法")),
                 metrics.horizontalAdvance(QStringLiteral("abcdefgh")));
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("a")), metrics.horizontalAdvance(QStringLiteral("W")));
        // Each use opens a new viewer.
        fixture.child<QPushButton>(file == u"readme.txt" ? "btn4" : "btn5")->click();
        QCOMPARE(viewers(window).size(), 2);
    }

    void resultViewer()
    {
        GuiFixture fixture;
        MainWindow* window = fixture.open();
        window->menuBar()->actions().front()->menu()->actions().at(1)->trigger();
        QCOMPARE(viewers(window).size(), 0);  // no log yet: nothing opens
        testfiles::write(fixture.conf + "/result.hed", "");
        window->showLastResults();
        QCOMPARE(viewers(window).size(), 1);
        QCOMPARE(viewers(window).front()->windowTitle(), QStringLiteral("実行結果"));
        QTRY_COMPARE(viewers(window).front()->size(), designedOrOnScreen(viewers(window).front(), QSize(800, 600)));
        QVERIFY(viewers(window).front()->findChild<QPlainTextEdit*>()->toPlainText().isEmpty());
        QVERIFY(viewers(window).front()->findChild<QPlainTextEdit*>()->isReadOnly());
    }

    // A viewer's text is read with a caret, as a screen reader reads it:
    // Ctrl+End and Ctrl+Home, the arrows, Shift to select, Ctrl+C to copy;
    // nothing can be typed into it, and Esc still closes it.
    void viewerKeys()
    {
        GuiFixture fixture;
        testfiles::write(fixture.conf + "/texteditor.txt", "first\nsecond\nthird");
        MainWindow* window = fixture.open();
        window->showTextEditorNotes();
        TextViewer* viewer = viewers(window).front();
        QPlainTextEdit* view = viewer->findChild<QPlainTextEdit*>();
        const QString text = view->toPlainText();
        QCOMPARE(view->textCursor().position(), 0);  // the top of the text
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(view->textCursor().position(), text.size());
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(view->textCursor().position(), 0);
        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->textCursor().blockNumber(), 1);
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(view->textCursor().positionInBlock(), 1);
        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        const QString selected = view->textCursor().selectedText().replace(QChar::ParagraphSeparator, u'\n');
        QCOMPARE(selected, QStringLiteral("econd\nthird"));
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), selected);
        QTest::keyClicks(view, QStringLiteral("x"));
        QTest::keyClick(view, Qt::Key_Delete);
        QCOMPARE(view->toPlainText(), text);
        QPointer<TextViewer> open = viewer;
        QTest::keyClick(view, Qt::Key_Escape);
        QTRY_VERIFY(open.isNull());
    }

    void initialFolderSetting()
    {
        GuiFixture fixture;
        MainWindow* window = fixture.open();
        // One folder is queued, so the first call receives it and the second finds the queue used
        // up, which counts as a cancelled dialog.
        fixture.dialogs.folders = {QStringLiteral("/data/売上")};
        window->chooseInitialFolder();
        QCOMPARE(fixture.dialogs.startFolders, QStringList{QString()});  // no start folder given
        // Compared as bytes, so this also fixes the encoding of the saved path as that of this
        // source text, UTF-8.
        QCOMPARE(testfiles::read(fixture.conf + "/dpath.hed"), QByteArray("/data/売上"));
        window->chooseInitialFolder();  // cancelled
        // Cancelling clears the setting by emptying the file, not by deleting it. Existence is
        // checked separately because the content alone might not tell an empty file from a missing
        // one.
        QVERIFY(QFile::exists(fixture.conf + "/dpath.hed"));
        QCOMPARE(testfiles::read(fixture.conf + "/dpath.hed"), QByteArray());
    }
};

// Creates the application object that widgets need before any slot runs, then passes the command
// line to Qt Test. The .moc include has to follow the class, because a Q_OBJECT class defined in a
// .cpp gets its generated code that way.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
