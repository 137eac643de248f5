#include "main_window.h"

#include "app/runs/decrypt_window.h"
#include "app/runs/encrypt_window.h"
#include "ge_dialog.h"
#include "guard.h"
#include "keyboard.h"
#include "text_viewer.h"
#include "user_dialogs.h"
#include "widget_style.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>

namespace zelm::app {
namespace {

struct LabelSpec {
    const char* name;
    QString text;
    int points;
    QColor background;
    QColor foreground;  // invalid: the default text colour
    int characters;     // 0: fits
    int lines;          // 0: fits
    QPoint at;
    Qt::Alignment alignment;
    int bottomLimit = 0;  // y that the label must not pass; 0: none
};

struct ButtonSpec {
    const char* name;
    QString text;
    int points;
    bool bold;
    QColor background;
    int characters;
    int lines;
    QPoint at;
};

QLabel* placeLabel(QWidget* parent, const LabelSpec& spec)
{
    auto* label = new QLabel(spec.text, parent);
    label->setObjectName(QString::fromLatin1(spec.name));
    label->setFont(fontOfSize(spec.points));
    label->setAlignment(spec.alignment);
    // A label on the window's own grey paints no background: with a tall
    // font it overlaps the label above, and must not cover its text.
    paintLabel(label, spec.background == gray ? QColor() : spec.background, spec.foreground);
    QSize size = label->sizeHint();
    const QSize measured = sizeInCharacters(label->font(), spec.characters, spec.lines);
    if (spec.characters > 0)
        size.setWidth(measured.width());
    if (spec.lines > 0)
        size.setHeight(measured.height());
    if (spec.bottomLimit > 0)
        size.setHeight(qMin(size.height(), spec.bottomLimit - spec.at.y()));
    label->setGeometry(QRect(spec.at, size));
    return label;
}

QPushButton* placeButton(QWidget* parent, const ButtonSpec& spec)
{
    auto* button = new QPushButton(spec.text, parent);
    button->setObjectName(QString::fromLatin1(spec.name));
    button->setFont(fontOfSize(spec.points, spec.bold));
    paintButton(button, spec.background, Qt::black);
    pressableByKeyboard(button);
    // The size in characters and lines of its font, never smaller than its text needs.
    const QSize size = sizeInCharacters(button->font(), spec.characters, spec.lines).expandedTo(button->sizeHint());
    button->setGeometry(QRect(spec.at, size));
    return button;
}

}  // namespace

MainWindow::MainWindow(QString tt, config::ConfFolder conf, UserDialogs& dialogs, text::TextFormat format)
    : tt_(std::move(tt)), conf_(std::move(conf)), dialogs_(dialogs), format_(std::move(format)),
      quit_([](int status) { QCoreApplication::exit(status); })
{
    buildMenus();
    menuBarFromKeyboard(this);
    setWindowTitle(QStringLiteral("zelm"));
    buildContent();
    const QSize outer(lw, lh + menuBar()->sizeHint().height());
    setFixedSize(outer);
    move(centredOrigin(screenSize(), {lw, lh}));
}

MainWindow::~MainWindow()
{
    workers_.stopAllAndWait();
}

void MainWindow::buildMenus()
{
    QMenu* filemenu = menuBar()->addMenu(QStringLiteral("ファイル"));
    filemenu->setObjectName(QStringLiteral("filemenu"));
    filemenu->addAction(QStringLiteral("初期表示フォルダーの変更"), this,
                        guarded("click_dirpath", [this] { click_dirpath(); }));
    filemenu->addAction(QStringLiteral("前回の実行結果を表示"), this,
                        guarded("error_cheak", [this] { error_cheak(); }));
    filemenu->addAction(QStringLiteral("ge作成設定"), this, guarded("ge_set", [this] { ge_set(); }));
    filemenu->addSeparator();
    filemenu->addAction(QStringLiteral("終了"), this, guarded("click_exit", [this] { click_exit(); }));
    QMenu* helpmenu = menuBar()->addMenu(QStringLiteral("ヘルプ"));
    helpmenu->setObjectName(QStringLiteral("helpmenu"));
    helpmenu->addAction(QStringLiteral("操作方法"), this, guarded("click_manual", [this] { click_manual(); }));
    helpmenu->addAction(QStringLiteral("元データファイルの作成"), this,
                        guarded("click_texte", [this] { click_texte(); }));
}

void MainWindow::buildContent()
{
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setFixedSize(lw, lh);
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
        if (label->objectName() == u"s1")
            encryptionPanel_ = label;
        else if (label->objectName() == u"s2")
            decryptionPanel_ = label;
    }
    // `s4`: the version, over the right-hand end of the copyright line.
    QLabel* version =
        placeLabel(content, {"s4", QStringLiteral("ver. " ZELM_VERSION), 10, gray, white, 0, 0, {0, 420}, topLeft});
    version->move(lw - version->width() - 10, 420);

    const ButtonSpec buttons[] = {
        {"btn1", QStringLiteral("終了"), 20, false, QColor(0xd7, 0xee, 0xff), 4, 1, {600, 20}},
        {"btn2", QStringLiteral("フォルダーを選ぶ"), 17, false, QColor(0xff, 0xff, 0x99), 20, 3, {60, 160}},
        {"btn3", QStringLiteral("フォルダーを選ぶ"), 17, false, QColor(0xff, 0xee, 0xff), 20, 3, {390, 160}},
        {"btn4", QStringLiteral("操作方法"), 22, false, QColor(0xea, 0xd9, 0xef), 8, 1, {30, 20}},
        {"btn5", QStringLiteral("元データファイルの作成"), 12, true, QColor(0xea, 0xd9, 0xef), 19, 2, {194, 20}},
    };
    const std::function<void()> handlers[] = {
        [this] { click_exit(); },   [this] { click_e(); },     [this] { click_d(); },
        [this] { click_manual(); }, [this] { click_texte(); },
    };
    const char* handlerNames[] = {"click_exit", "click_e", "click_d", "click_manual", "click_texte"};
    QPushButton* placed[std::size(buttons)] = {};
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        placed[i] = placeButton(content, buttons[i]);
        connect(placed[i], &QPushButton::clicked, this, guarded(handlerNames[i], handlers[i]));
    }
    // Tab goes in reading order: the top row left to right, then the panels.
    const std::size_t readingOrder[] = {3, 4, 0, 1, 2};  // 操作方法, 元データファイルの作成, 終了, 暗号化, 復号化
    for (std::size_t i = 0; i + 1 < std::size(readingOrder); ++i)
        setTabOrder(placed[readingOrder[i]], placed[readingOrder[i + 1]]);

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

QRect MainWindow::visibleBand(const QWidget* panel) const
{
    // The decryption panel lies over the encryption panel's right-hand end:
    // the encryption band is what is left of it beside the other one.
    QRect band = panel->geometry();
    if (panel == encryptionPanel_ && decryptionPanel_ && band.intersects(decryptionPanel_->geometry()))
        band.setRight(decryptionPanel_->geometry().left() - 1);
    return band;
}

QWidget* MainWindow::panelAt(QPoint position) const
{
    for (QWidget* panel : {encryptionPanel_, decryptionPanel_})
        if (panel && visibleBand(panel).contains(position))
            return panel;
    return nullptr;
}

void MainWindow::markDropTarget(QWidget* panel)
{
    if (!panel) {
        dropMark_->hide();
        return;
    }
    dropMark_->setGeometry(visibleBand(panel));
    dropMark_->raise();
    dropMark_->show();
}

namespace {
QStringList localPaths(const QMimeData* mime)
{
    QStringList paths;
    if (mime)
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
    return paths;
}
}  // namespace

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != centralWidget())
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter: {
        // A drag of local files is taken wherever it enters, usually over
        // the grey space: refusing it here would stop the moves that follow
        // it to a panel.
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (localPaths(drag->mimeData()).isEmpty()) {
            drag->ignore();
            return true;
        }
        drag->acceptProposedAction();
        markDropTarget(panelAt(drag->position().toPoint()));
        return true;
    }
    case QEvent::DragMove: {
        // Over a panel the drop would start its run; elsewhere it would do nothing.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        QWidget* panel = panelAt(drag->position().toPoint());
        markDropTarget(panel);
        if (panel)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::DragLeave: markDropTarget(nullptr); return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        markDropTarget(nullptr);
        QWidget* panel = panelAt(drop->position().toPoint());
        const QStringList paths = localPaths(drop->mimeData());
        if (!panel || paths.isEmpty()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // The run starts once the drop has ended, so that the file manager
        // the paths came from is not kept waiting.
        QMetaObject::invokeMethod(
            this,
            [this, panel, paths] { panel == encryptionPanel_ ? dropOnEncryption(paths) : dropOnDecryption(paths); },
            Qt::QueuedConnection);
        return true;
    }
    default: return QMainWindow::eventFilter(watched, event);
    }
}

void MainWindow::dropOnEncryption(const QStringList& paths)
{
    guarded("click_e", [this, paths] { runs::f18emain(tt_, runEnvironment(), paths); })();
}

void MainWindow::dropOnDecryption(const QStringList& paths)
{
    guarded("click_d", [this, paths] { runs::f18dmain(tt_, runEnvironment(), paths); })();
}

StartRequest startRequest(const QStringList& arguments)
{
    StartRequest request;
    if (arguments.size() < 2)
        return request;
    if (arguments.front() == u"--encrypt")
        request.run = StartRequest::Run::Encrypt;
    else if (arguments.front() == u"--decrypt")
        request.run = StartRequest::Run::Decrypt;
    else
        return request;
    request.paths = arguments.mid(1);
    return request;
}

void MainWindow::open(const StartRequest& request)
{
    if (request.run == StartRequest::Run::Encrypt)
        dropOnEncryption(request.paths);
    else if (request.run == StartRequest::Run::Decrypt)
        dropOnDecryption(request.paths);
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
    guarded("click_exit", [this] { click_exit(); })();
}

void MainWindow::click_exit()
{
    if (!dialogs_.askYesNo(this, QStringLiteral("確認"), QStringLiteral("システムを終了してもよろしいですか？")))
        return;
    // Every run stops after its current file; no output is ever half written.
    workers_.stopAllAndWait();
    quitting_ = true;
    const auto quit = quit_;
    deleteLater();  // the main window and every window it holds
    quit(0);
}

runs::RunEnvironment MainWindow::runEnvironment()
{
    runs::RunEnvironment environment{
        this, &dialogs_,       conf_, &workers_, [this] { guarded("error_cheak", [this] { error_cheak(); })(); },
        {},   format_.lineEnd, clock_};
    environment.showResults = [this](const QString& text) { showResultViewer(text); };
    return environment;
}

void MainWindow::click_e()
{
    runs::f18emain(tt_, runEnvironment());
}

void MainWindow::click_d()
{
    runs::f18dmain(tt_, runEnvironment());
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

void MainWindow::click_manual()
{
    openHelpViewer(QStringLiteral("readme.txt"), QStringLiteral("操作方法"), {700, 600});
}

void MainWindow::click_texte()
{
    openHelpViewer(QStringLiteral("texteditor.txt"), QStringLiteral("テキストエディタ使用上の注意"), {800, 600});
}

void MainWindow::click_dirpath()
{
    const QString folder = dialogs_.chooseFolder(this, QString());
    conf_.storeInitialFolder(folder);
}

void MainWindow::error_cheak()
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

void MainWindow::ge_set()
{
    auto* dialog = new GeDialog(this, conf_);
    dialog->setObjectName(QStringLiteral("gsw"));
    dialog->show();
    dialog->build();
}

}  // namespace zelm::app
