#include "main_window.h"

#include "app/run_windows/decrypt_window.h"
#include "app/run_windows/encrypt_window.h"
#include "ge_dialog.h"
#include "guard.h"
#include "keyboard.h"
#include "placed_widgets.h"
#include "text_viewer.h"
#include "user_dialogs.h"
#include "widget_style.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>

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
    const QSize outer(contentWidth, contentHeight + menuBar()->sizeHint().height());
    setFixedSize(outer);
    move(centredOrigin(screenSize(), {contentWidth, contentHeight}));
}

MainWindow::~MainWindow()
{
    workers_.stopAllAndWait();
}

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
    const Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop;
    constexpr int inputListTop = 295;  // y of "※入力可能ファイル"
    const LabelSpec labels[] = {
        {"t1", QStringLiteral("※入力可能ファイル"), 14, gray, white, 0, 0, {50, 295}, topLeft},
        {"t2", QStringLiteral("・テキストファイル(.txt)"), 14, gray, white, 0, 0, {50, 320}, topLeft},
        {"t3", QStringLiteral("・CSVファイル(.csv)"), 14, gray, white, 0, 0, {50, 342}, topLeft},
        {"t4", QStringLiteral("・Word文書ファイル(.docx)"), 14, gray, white, 0, 0, {50, 364}, topLeft},
        // Seven lines of a tall font (as Windows' fonts under Wine are) would
        // reach over the list of input files below: a panel stops above it.
        {"s1",
         QStringLiteral("暗号化"),
         18,
         QColor(0xe6, 0xe6, 0xfa),
         QColor(),
         23,
         7,
         {30, 100},
         topLeft,
         inputListTop},
        {"s2",
         QStringLiteral("復号化"),
         18,
         QColor(0xff, 0xe4, 0xb5),
         QColor(),
         23,
         7,
         {360, 100},
         topLeft,
         inputListTop},
        {"s3", QStringLiteral("Copyright (C) 2026 zelm"), 10, gray, white, 100, 0, {0, 420}, Qt::AlignCenter},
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
    QLabel* version =
        placeLabel(content, {"s4", QStringLiteral("ver. " ZELM_VERSION), 10, gray, white, 0, 0, {0, 420}, topLeft});
    version->move(contentWidth - version->width() - 10, 420);

    // Each button with its handler and its place in the tab order, which is
    // the reading order: the top row left to right, then the panels.
    struct MainButton {
        ButtonSpec look;
        const char* spokenName;   // what a screen reader says where the text alone is ambiguous; null: the text
        const char* handlerName;  // for the error output
        void (MainWindow::*handler)();
        int tabPlace;
    };
    const MainButton buttons[] = {
        {{"btn1", QStringLiteral("終了"), 20, false, QColor(0xd7, 0xee, 0xff), 4, 1, {600, 20}},
         nullptr,
         "askToQuit",
         &MainWindow::askToQuit,
         2},
        {{"btn2", QStringLiteral("フォルダーを選ぶ"), 17, false, QColor(0xff, 0xff, 0x99), 20, 3, {60, 160}},
         "暗号化するフォルダーを選ぶ",
         "encryptChosenFolder",
         &MainWindow::encryptChosenFolder,
         3},
        {{"btn3", QStringLiteral("フォルダーを選ぶ"), 17, false, QColor(0xff, 0xee, 0xff), 20, 3, {390, 160}},
         "復号化するフォルダーを選ぶ",
         "decryptChosenFolder",
         &MainWindow::decryptChosenFolder,
         4},
        {{"btn4", QStringLiteral("操作方法"), 22, false, QColor(0xea, 0xd9, 0xef), 8, 1, {30, 20}},
         nullptr,
         "showManual",
         &MainWindow::showManual,
         0},
        {{"btn5", QStringLiteral("元データファイルの作成"), 12, true, QColor(0xea, 0xd9, 0xef), 19, 2, {194, 20}},
         nullptr,
         "showTextEditorNotes",
         &MainWindow::showTextEditorNotes,
         1},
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
    if (quitting_) {
        event->accept();
        return;
    }
    if (!centralWidget()->isEnabled()) {  // the folder chooser is open over this window
        event->ignore();
        return;
    }
    event->ignore();
    guarded("askToQuit", [this] { askToQuit(); })();
}

void MainWindow::askToQuit()
{
    QString question = QStringLiteral("システムを終了してもよろしいですか？");
    // A run in progress stops after its current file: the user is told which, and how far it got.
    for (const run_windows::RunWindow* runWindow : findChildren<run_windows::RunWindow*>()) {
        if (const auto progress = runWindow->progress())
            question += QStringLiteral("\n実行中の%1は今のファイルで止まります(%2 ファイル中 %3 ファイル済み)")
                            .arg(runWindow->windowTitle())
                            .arg(progress->total)
                            .arg(progress->done);
    }
    if (!dialogs_.askYesNo(this, QStringLiteral("確認"), question))
        return;
    // Every run stops after its current file; no output is ever half written.
    workers_.stopAllAndWait();
    quitting_ = true;
    const auto quit = quit_;
    deleteLater();  // the main window and every window it holds
    quit(0);
}

run_windows::RunEnvironment MainWindow::runEnvironment()
{
    return {
        .mainWindow = this,
        .dialogs = &dialogs_,
        .conf = conf_,
        .workers = &workers_,
        .openResultViewer = [this] { guarded("showLastResults", [this] { showLastResults(); })(); },
        .showResults = [this](const QString& text) { showResultViewer(text); },
        .lineEnd = format_.lineEnd,
        .clock = clock_,
        .windowOffset = windowOffset_,
    };
}

void MainWindow::encryptChosenFolder()
{
    run_windows::encryptFolderOrDrop(keyText_, runEnvironment());
}

void MainWindow::decryptChosenFolder()
{
    run_windows::decryptFolderOrDrop(keyText_, earlierKeyText_, runEnvironment());
}

void MainWindow::openHelpViewer(const QString& fileName, const QString& title, QSize size)
{
    const QByteArray bytes = conf_.readHelpBytes(fileName);  // missing: nothing opens
    auto* viewer = new TextViewer(this, title, size);
    viewer->setObjectName(fileName);
    viewer->show();
    const auto text = text::decodeStrict(bytes, text::Encoding::Utf8);
    if (!text)
        throw config::ConfigError((conf_.path(fileName) + QStringLiteral(" is not valid UTF-8")).toStdString());
    viewer->showText(text::normalizeLineEnds(*text));
}

void MainWindow::showManual()
{
    openHelpViewer(QStringLiteral("readme.txt"), QStringLiteral("操作方法"), {700, 600});
}

void MainWindow::showTextEditorNotes()
{
    openHelpViewer(QStringLiteral("texteditor.txt"), QStringLiteral("テキストエディタ使用上の注意"), {800, 600});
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

void MainWindow::showResultViewer(const QString& text)
{
    auto* viewer = new TextViewer(this, QStringLiteral("実行結果"), {800, 600});
    viewer->setObjectName(QStringLiteral("result.hed"));
    viewer->showText(text);
    viewer->show();
}

void MainWindow::openGeSettings()
{
    auto* dialog = new GeDialog(this, conf_);
    dialog->setObjectName(QStringLiteral("gsw"));
    dialog->show();
    dialog->build();
}

}  // namespace zelm::app
