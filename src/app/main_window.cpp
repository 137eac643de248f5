#include "main_window.h"

#include "app/run_windows/decrypt_window.h"
#include "app/run_windows/encrypt_window.h"
#include "ge_dialog.h"
#include "guard.h"
#include "keyboard.h"
#include "kinds/file_kind.h"
#include "log.h"
#include "placed_widgets.h"
#include "text_viewer.h"
#include "user_dialogs.h"
#include "widget_style.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>

#include <vector>

namespace zelm::app {

MainWindow::MainWindow(QString keyText, config::ConfFolder conf, UserDialogs& dialogs, text::TextFormat format,
                       QString earlierKeyText)
    : keyText_(std::move(keyText)), earlierKeyText_(std::move(earlierKeyText)), conf_(std::move(conf)),
      dialogs_(dialogs), format_(std::move(format)), quit_([](int status) { QCoreApplication::exit(status); })
{
    buildMenus();
    menuBarFromKeyboard(this);
    setWindowTitle(QStringLiteral("zelm"));
    buildContent();
    // The menus must be built by now: their height is added so that the content keeps its full
    // contentHeight below the menu bar.
    const QSize outer(contentWidth, contentHeight + menuBar()->sizeHint().height());
    setFixedSize(outer);
    move(centredOrigin(screenSize(), {contentWidth, contentHeight}));
}

// The workers are stopped in the destructor's body, while the members and the child windows still
// exist; Qt deletes the children later, in the base class.
MainWindow::~MainWindow()
{
    workers_.stopAllAndWait();
}

// Each action has this window as receiver, so its connection ends with the window. The closure
// guarded returns takes any arguments, so the handlers need not accept the bool that triggered
// sends.
void MainWindow::buildMenus()
{
    menuBar()->setAccessibleName(QStringLiteral("メニュー"));
    QMenu* filemenu = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    filemenu->setObjectName(QStringLiteral("filemenu"));
    filemenu->addAction(QStringLiteral("初期表示フォルダーの変更(&D)"), this,
                        guarded("chooseInitialFolder", [this] { chooseInitialFolder(); }));
    filemenu->addAction(QStringLiteral("前回の実行結果を表示(&R)"), this,
                        guarded("showLastResults", [this] { showLastResults(); }));
    filemenu->addAction(QStringLiteral("ge作成設定(&G)"), this,
                        guarded("openGeSettings", [this] { openGeSettings(); }));
    filemenu->addSeparator();
    filemenu->addAction(QStringLiteral("終了(&X)"), this, guarded("askToQuit", [this] { askToQuit(); }));
    QMenu* helpmenu = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    helpmenu->setObjectName(QStringLiteral("helpmenu"));
    helpmenu->addAction(QStringLiteral("操作方法(&M)"), this, guarded("showManual", [this] { showManual(); }));
    helpmenu->addAction(QStringLiteral("元データファイルの作成(&T)"), this,
                        guarded("showTextEditorNotes", [this] { showTextEditorNotes(); }));
}

void MainWindow::buildContent()
{
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setAccessibleName(QStringLiteral("zelm メイン画面"));
    content->setFixedSize(contentWidth, contentHeight);
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, gray);
    content->setPalette(palette);
    setCentralWidget(content);

    const QColor white = Qt::white;
    constexpr int inputListTop = 295;  // y of "※入力可能ファイル"
    // The list of input files, white on the window's gray.
    const auto inputLine = [&](const char* name, const QString& text, int y) {
        return LabelSpec{
            .name = name, .text = text, .points = 14, .background = gray, .foreground = white, .at = {50, y}};
    };
    // Seven lines of a tall font (as Windows' fonts under Wine are) would
    // reach over the list of input files below: a panel stops above it.
    const auto panel = [&](const char* name, const QString& text, const QColor& colour, int x) {
        return LabelSpec{.name = name,
                         .text = text,
                         .points = 18,
                         .background = colour,
                         .characters = 23,
                         .lines = 7,
                         .at = {x, 100},
                         .bottomLimit = inputListTop};
    };
    // The suffixes as the registry has them, in its order: text, CSV, Word.
    const QList<const kinds::FileKind*>& registered = kinds::allKinds();
    Q_ASSERT(registered.size() == 3);
    const LabelSpec labels[] = {
        inputLine("t1", QStringLiteral("※入力可能ファイル"), inputListTop),
        inputLine("t2", QStringLiteral("・テキストファイル(%1)").arg(registered[0]->suffix()), 320),
        inputLine("t3", QStringLiteral("・CSVファイル(%1)").arg(registered[1]->suffix()), 342),
        inputLine("t4", QStringLiteral("・Word文書ファイル(%1)").arg(registered[2]->suffix()), 364),
        panel("s1", QStringLiteral("暗号化"), QColor(0xe6, 0xe6, 0xfa), 30),
        panel("s2", QStringLiteral("復号化"), QColor(0xff, 0xe4, 0xb5), 360),
        {.name = "s3",
         .text = QStringLiteral("Copyright (C) 2026 zelm"),
         .points = 10,
         .background = gray,
         .foreground = white,
         .characters = 100,
         .at = {0, 420},
         .alignment = Qt::AlignCenter},
    };
    for (const LabelSpec& spec : labels) {
        QLabel* label = placeLabel(content, spec);
        // The panels take drops: a screen reader says so.
        if (label->objectName() == u"s1") {
            encryptionPanel_ = label;
            label->setAccessibleDescription(QStringLiteral("フォルダーやファイルをここにドロップすると暗号化します"));
        } else if (label->objectName() == u"s2") {
            decryptionPanel_ = label;
            label->setAccessibleDescription(QStringLiteral("anファイルやフォルダーをここにドロップすると復号化します"));
        }
    }
    // `s4`: the version, over the right-hand end of the copyright line.
    QLabel* version = placeLabel(content, {.name = "s4",
                                           .text = QStringLiteral("ver. " ZELM_VERSION),
                                           .points = 10,
                                           .background = gray,
                                           .foreground = white,
                                           .at = {0, 420}});
    version->move(contentWidth - version->width() - 10, 420);

    // Each button with its handler and its place in the tab order, which is
    // the reading order: the top row left to right, then the panels.
    struct MainButton {
        ButtonSpec look;
        const char* spokenName =
            nullptr;                   // what a screen reader says where the text alone is ambiguous; null: the text
        const char* handlerName = "";  // for the error output
        void (MainWindow::*handler)() = nullptr;
        int tabPlace = 0;
    };
    const auto buttonLook = [](const char* name, const QString& text, int points, const QColor& colour, int characters,
                               int lines, QPoint at, bool bold = false) {
        return ButtonSpec{.name = name,
                          .text = text,
                          .points = points,
                          .bold = bold,
                          .background = colour,
                          .characters = characters,
                          .lines = lines,
                          .at = at};
    };
    const MainButton buttons[] = {
        {.look = buttonLook("btn1", QStringLiteral("終了"), 20, QColor(0xd7, 0xee, 0xff), 4, 1, {600, 20}),
         .handlerName = "askToQuit",
         .handler = &MainWindow::askToQuit,
         .tabPlace = 2},
        {.look = buttonLook("btn2", QStringLiteral("フォルダーを選ぶ"), 17, QColor(0xff, 0xff, 0x99), 20, 3, {60, 160}),
         .spokenName = "暗号化するフォルダーを選ぶ",
         .handlerName = "encryptChosenFolder",
         .handler = &MainWindow::encryptChosenFolder,
         .tabPlace = 3},
        {.look =
             buttonLook("btn3", QStringLiteral("フォルダーを選ぶ"), 17, QColor(0xff, 0xee, 0xff), 20, 3, {390, 160}),
         .spokenName = "復号化するフォルダーを選ぶ",
         .handlerName = "decryptChosenFolder",
         .handler = &MainWindow::decryptChosenFolder,
         .tabPlace = 4},
        {.look = buttonLook("btn4", QStringLiteral("操作方法"), 22, QColor(0xea, 0xd9, 0xef), 8, 1, {30, 20}),
         .handlerName = "showManual",
         .handler = &MainWindow::showManual,
         .tabPlace = 0},
        {.look = buttonLook("btn5", QStringLiteral("元データファイルの作成"), 12, QColor(0xea, 0xd9, 0xef), 19, 2,
                            {194, 20}, true),
         .handlerName = "showTextEditorNotes",
         .handler = &MainWindow::showTextEditorNotes,
         .tabPlace = 1},
    };
    QPushButton* inTabOrder[std::size(buttons)] = {};
    for (const MainButton& spec : buttons) {
        QPushButton* button = placeButton(content, spec.look);
        if (spec.spokenName)
            button->setAccessibleName(QString::fromUtf8(spec.spokenName));
        connect(button, &QPushButton::clicked, this,
                guarded(spec.handlerName, [this, spec] { (this->*spec.handler)(); }));
        inTabOrder[spec.tabPlace] = button;
    }
    for (std::size_t i = 0; i + 1 < std::size(inTabOrder); ++i)
        setTabOrder(inTabOrder[i], inTabOrder[i + 1]);
    // The keyboard starts on the first button in reading order.
    inTabOrder[0]->setFocus();

    // Folders and files dropped from the file manager onto a panel.
    content->setAcceptDrops(true);
    content->installEventFilter(this);
    auto* mark = new QFrame(content);
    mark->setObjectName(QStringLiteral("drop_mark"));
    mark->setStyleSheet(QStringLiteral("QFrame { border: 3px dashed #1e5aa8; background: transparent; }"));
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->hide();
    dropMark_ = mark;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // Set once the user has agreed and the workers have stopped, so there is nothing left to ask.
    if (quitting_) {
        event->accept();
        return;
    }
    if (!centralWidget()->isEnabled()) {  // the folder chooser is open over this window
        event->ignore();
        return;
    }
    // Refused first, whatever the answer will be: after a yes, the window goes through
    // deleteLater, not through this event. The guard is called on the spot because Qt calls
    // closeEvent directly, without a guarded connection.
    event->ignore();
    guarded("askToQuit", [this] { askToQuit(); })();
}

void MainWindow::askToQuit()
{
    // One question at a time: a second 終了 while it is open (a click queued
    // behind Enter on a busy machine) would stack a second box under the first.
    if (askingToQuit_)
        return;
    askingToQuit_ = true;
    const auto asked = qScopeGuard([this] { askingToQuit_ = false; });
    // A run in progress stops after its current file: the user is told which,
    // and how far it got, while the question is open; a run that ends
    // meanwhile is said to have ended.
    struct AskedRun {
        QPointer<run_windows::RunWindow> window;
        QString title;
    };
    std::vector<AskedRun> runs;
    for (run_windows::RunWindow* runWindow : findChildren<run_windows::RunWindow*>())
        if (runWindow->progress())
            runs.push_back({runWindow, runWindow->windowTitle()});
    const auto question = [runs] {
        QString text = QStringLiteral("システムを終了してもよろしいですか？");
        for (const AskedRun& run : runs) {
            const auto progress = run.window ? run.window->progress() : std::nullopt;
            if (progress)
                text += QStringLiteral("\n実行中の%1は今のファイルで止まります(%2ファイル中%3ファイル済み)")
                            .arg(run.title)
                            .arg(progress->total)
                            .arg(progress->done);
            else
                text += QStringLiteral("\n実行中だった%1は終わりました").arg(run.title);
        }
        return text;
    };
    // While a run is going, Enter keeps it (and the program) going.
    if (!dialogs_.askYesNoFollowing(this, QStringLiteral("確認"), question,
                                    runs.empty() ? DefaultAnswer::Yes : DefaultAnswer::No))
        return;
    // Every run stops after its current file; no output is ever half written.
    // The windows go at once; the program ends once every run has ended and
    // written its record (the GUI thread does not wait for a file meanwhile).
    quitting_ = true;
    workers_.stopAll();
    const auto end = [this] {
        const auto quit = quit_;
        deleteLater();  // the main window and every window it holds
        quit(0);
    };
    if (workers_.running() == 0) {
        end();
        return;
    }
    for (QWidget* window : findChildren<QWidget*>())
        if (window->isWindow())
            window->hide();
    hide();
    connect(&workers_, &run_windows::WorkerRegistry::allEnded, this, end, Qt::SingleShotConnection);
}

run_windows::RunEnvironment MainWindow::runEnvironment()
{
    return {
        .mainWindow = this,
        .dialogs = &dialogs_,
        .conf = conf_,
        .workers = &workers_,
        .openResultViewer = [this] { guarded("showLastResults", [this] { showLastResults(); })(); },
        .showResults = [this](const QString& title, const QString& text) { showResultViewer(text, title); },
        .lineEnd = format_.lineEnd,
        .clock = clock_,
        .windowOffset = windowOffset_,
    };
}

void MainWindow::encryptChosenFolder()
{
    run_windows::encryptFolderOrDrop(keyText_, runEnvironment());
}

// Decryption is given the earlier key text as well as the current one; encryption gets the current
// one alone.
void MainWindow::decryptChosenFolder()
{
    run_windows::decryptFolderOrDrop(keyText_, earlierKeyText_, runEnvironment());
}

void MainWindow::openHelpViewer(config::ConfFolder::HelpText help, const QString& title, QSize size,
                                const QString& heading)
{
    const QByteArray bytes = conf_.readHelpBytes(help);  // missing: nothing opens
    const QString path = conf_.helpTextPath(help);
    auto* viewer = new TextViewer(this, title, size);
    viewer->setObjectName(QFileInfo(path).fileName());
    viewer->show();
    const auto text = text::decodeStrict(bytes, text::Encoding::Utf8);
    if (!text) {
        qCWarning(lcWindows, "%s is not valid UTF-8", qUtf8Printable(path));  // the viewer stays empty
        return;
    }
    viewer->showText(heading + text::normalizeLineEnds(*text));
}

void MainWindow::showManual()
{
    // The manual speaks of conf/tt.hed; an installed copy keeps its conf
    // elsewhere: the first line says where this PC's key really is.
    const QString keyPath = QDir::toNativeSeparators(QFileInfo(conf_.keyPath()).absoluteFilePath());
    openHelpViewer(config::ConfFolder::HelpText::Manual, QStringLiteral("操作方法"), {700, 600},
                   QStringLiteral("この PC の鍵ファイル: %1\n\n").arg(keyPath));
}

void MainWindow::showTextEditorNotes()
{
    openHelpViewer(config::ConfFolder::HelpText::EditorNotes, QStringLiteral("テキストエディタ使用上の注意"),
                   {800, 600});
}

void MainWindow::chooseInitialFolder()
{
    const QString folder = dialogs_.chooseFolder(this, QString());
    conf_.storeInitialFolder(folder);
}

void MainWindow::showLastResults()
{
    showResultViewer(conf_.readResultLog());  // missing: nothing opens
}

void MainWindow::showResultViewer(const QString& text, const QString& title)
{
    auto* viewer = new TextViewer(this, title.isEmpty() ? QStringLiteral("実行結果") : title, {800, 600});
    viewer->setObjectName(QStringLiteral("result.hed"));
    viewer->showText(text);
    viewer->show();
}

void MainWindow::openGeSettings()
{
    // A setting that cannot be read: the dialog asks its question alone, and
    // the user is told why, as for any handler's failure.
    std::optional<bool> setting;
    // Holds the failure until the dialog is on screen; if it left the catch block at once, no
    // dialog would open. Meanwhile setting stays empty, which tells GeDialog to leave out its
    // buttons.
    std::exception_ptr unreadable;
    try {
        setting = conf_.readGeSetting();
    } catch (...) {
        unreadable = std::current_exception();
    }
    auto* dialog = new GeDialog(this, conf_, setting);
    dialog->setObjectName(QStringLiteral("gsw"));
    dialog->show();
    // Thrown again as the last step, so it reaches the guard around the menu item, which reports
    // it.
    if (unreadable)
        std::rethrow_exception(unreadable);
}

}  // namespace zelm::app
