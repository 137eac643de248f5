#include "user_dialogs.h"

#include "native_folder_picker.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace zelm::app {

namespace {

// Run windows stay above every other window; a box the user must answer goes
// above them too, and takes the keyboard, or it would wait unseen beneath.
void putOnTop(QWidget& dialog)
{
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.raise();
        dialog.activateWindow();
    });
}

// The text with each of its numbers as wide as its widest one: a count that
// follows a run (files done) grows up to its total, never past it.
QString widestForm(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("[0-9]+"));
    qsizetype widest = 0;
    for (const QRegularExpressionMatch& match : number.globalMatch(text))
        widest = std::max(widest, match.capturedLength());
    QString widened = text;
    widened.replace(number, QString(widest, u'0'));
    return widened;
}

// Lays the open box out for `widest` and keeps its text's room at that size:
// the box sizes itself anew whenever its text changes, from the room its text
// asks for.
void keepSizeFor(QMessageBox& box, const QString& widest)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    const QString shown = box.text();
    box.setText(widest);
    label->setMinimumSize(label->size());
    box.setText(shown);
}

}  // namespace

bool StandardDialogs::askYesNo(QWidget* parent, const QString& title, const QString& question)
{
    return askYesNoFollowing(
        parent, title, [question] { return question; }, DefaultAnswer::Yes);
}

bool StandardDialogs::askYesNoFollowing(QWidget* parent, const QString& title, const std::function<QString()>& question,
                                        DefaultAnswer preselected)
{
    QMessageBox box(QMessageBox::Question, title, question(), QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ"));
    box.setDefaultButton(preselected == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
    // The box keeps the size it opens with, so that its buttons never move
    // under the pointer: room is kept for the widest its text may become.
    QTimer::singleShot(0, &box, [&box] { keepSizeFor(box, widestForm(box.text())); });
    // As often as a run window shows its progress.
    QTimer follow;
    follow.setInterval(250);
    QObject::connect(&follow, &QTimer::timeout, &box, [&box, &question] {
        const QString now = question();
        if (now != box.text())
            box.setText(now);
    });
    follow.start();
    putOnTop(box);
    return box.exec() == QMessageBox::Yes;
}

namespace {

// While the folder chooser is open, its window takes no input; every other
// window (run windows, viewers, ge dialogs) stays usable. Qt's own modality
// would block those too, since they are children of the main window: Qt's
// chooser is shown without it, and the platform's picker blocks its owner alone.
class BlockedWindow {
public:
    explicit BlockedWindow(QWidget* window)
    {
        if (!window)
            return;
        if (auto* mainWindow = qobject_cast<QMainWindow*>(window))
            blocked_ = {mainWindow->centralWidget(), mainWindow->menuBar()};
        else
            blocked_ = {window};
        // Disabling takes the keyboard off the button that opened the chooser:
        // it goes back there afterwards, not to whatever Qt picks on
        // activation (the first button of the window, 終了).
        focused_ = window->focusWidget();
        for (QWidget* widget : blocked_)
            if (widget)
                widget->setEnabled(false);
    }
    ~BlockedWindow()
    {
        for (QWidget* widget : blocked_)
            if (widget)
                widget->setEnabled(true);
        if (focused_ && focused_->isEnabled() && focused_->isVisible())
            focused_->setFocus(Qt::OtherFocusReason);
    }
    BlockedWindow(const BlockedWindow&) = delete;
    BlockedWindow& operator=(const BlockedWindow&) = delete;

private:
    QList<QPointer<QWidget>> blocked_;
    QPointer<QWidget> focused_;
};

// The kinds of entries in Qt's chooser, which Qt's Japanese translations
// leave in English ("Folder"). Asked on the chooser's own listing thread:
// it only hands out fixed texts.
class EntryKindsInJapanese final : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        if (info.isRoot())
            return QStringLiteral("ドライブ");
        if (info.isDir())
            return QStringLiteral("フォルダー");
        return QStringLiteral("ファイル");
    }
};

// The chooser's texts as the platform's own picker has them on a Japanese
// Windows, whatever Qt's translations hold; the row of file types says
// nothing in a folder chooser and goes.
void speakJapanese(QFileDialog& chooser)
{
    chooser.setWindowTitle(QStringLiteral("フォルダーの選択"));
    chooser.setLabelText(QFileDialog::LookIn, QStringLiteral("場所:"));
    chooser.setLabelText(QFileDialog::FileName, QStringLiteral("フォルダー:"));
    chooser.setLabelText(QFileDialog::Accept, QStringLiteral("フォルダーの選択"));
    chooser.setLabelText(QFileDialog::Reject, QStringLiteral("キャンセル"));
    for (const char* name : {"fileTypeLabel", "fileTypeCombo"})
        if (auto* widget = chooser.findChild<QWidget*>(QString::fromLatin1(name)))
            widget->hide();
}

// Qt's chooser opens at a size of its own, which cuts its sidebar's places
// (コンピュータ) and the list's columns (the dates; at a larger text size
// every one). Before it shows, the sidebar and the columns are given what
// their texts need, and the chooser what holds them side by side; as a
// folder's entries come, their columns widen, and the chooser with them.
// Never past the screen's free area.
class WholeChooser final : public QObject {
public:
    explicit WholeChooser(QFileDialog& chooser)
        : chooser_(chooser), sidebar_(chooser.findChild<QListView*>(QStringLiteral("sidebar"))),
          splitter_(chooser.findChild<QSplitter*>(QStringLiteral("splitter"))),
          list_(chooser.findChild<QTreeView*>(QStringLiteral("treeView"))),
          model_(chooser.findChild<QFileSystemModel*>())
    {
        if (!whole())
            return;
        // Entries listed before the kinds' provider was given take its texts too.
        retranslate();
        // This object is the connections' context: they end with it, before the chooser goes.
        widen_.setSingleShot(true);
        widen_.setInterval(0);
        connect(&widen_, &QTimer::timeout, this, [this] { fitColumns(); });
        connect(model_, &QFileSystemModel::directoryLoaded, this, [this] {
            retranslate();
            widen_.start();
        });
        // A folder's names, sizes and dates come in batches after it is listed.
        connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { widen_.start(); });
        connect(model_, &QAbstractItemModel::dataChanged, this, [this] { widen_.start(); });
        splitter_->installEventFilter(this);
    }

    // Before the chooser is shown, while its layout places its parts at
    // once (their own layouts follow when it shows).
    void fit()
    {
        if (!whole())
            return;
        chooser_.ensurePolished();
        if (QLayout* layout = chooser_.layout())
            layout->activate();
        // The sidebar as wide as its widest place, with a scroll bar where its places are more than it holds.
        int places = 0;
        for (int row = 0; row < sidebar_->model()->rowCount(); ++row) {
            const QSize place = sidebar_->sizeHintForIndex(sidebar_->model()->index(row, 0));
            sidebarWidth_ = qMax(sidebarWidth_, place.width());
            places += place.height() + sidebar_->spacing();
        }
        sidebarWidth_ += 2 * sidebar_->frameWidth();
        if (places > splitter_->height() - 2 * sidebar_->frameWidth())
            sidebarWidth_ += scrollBarWidth(sidebar_);
        sidebarWidth_ = qMax(splitter_->sizes().front(), sidebarWidth_);
        // Beside the sidebar and the columns: the chooser's margins, the handle, the list's frames and scroll bar.
        outside_ = chooser_.width() - splitter_->width();
        around_ = outside_ + splitter_->handleWidth() + aroundColumns();
        const QScreen* screen = chooser_.screen();
        free_ = screen ? screen->availableGeometry() : QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // Its frame is not known before the window manager has framed it: the parent's is taken.
        const QWidget* framed = chooser_.parentWidget() ? chooser_.parentWidget()->window() : &chooser_;
        frame_ = framed->frameGeometry().size() - framed->size();
        // On a narrow screen the names' column, as wide as Qt makes it, gives way first, down to what its names need.
        const int columns = widenColumns();
        if (const int over = around_ + sidebarWidth_ + columns - widest(); over > 0)
            list_->setColumnWidth(0, qMax(widthNeeded(0), list_->columnWidth(0) - over));
        width_ = qMin(qMax(chooser_.width(), around_ + sidebarWidth_ + widenColumns()), widest());
        const QSize size(width_, qMin(chooser_.height(), free_.height() - frame_.height()));
        chooser_.resize(size);
        placeSidebar(width_ - outside_);
        // Centred over the window it belongs to, within the screen.
        QRect placed(QPoint(), size + frame_);
        placed.moveCenter(framed->frameGeometry().center());
        chooser_.move(onScreen(placed));
    }

protected:
    // The splitter takes a width the chooser was given: the sidebar keeps what its places need.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == splitter_ && event->type() == QEvent::Resize && splitter_->sizes().front() < sidebarWidth_)
            placeSidebar(splitter_->width());
        return false;
    }

private:
    bool whole() const { return sidebar_ && splitter_ && splitter_->count() == 2 && list_ && model_; }
    int widest() const { return free_.width() - frame_.width(); }

    QPoint onScreen(QRect placed) const
    {
        placed.moveLeft(qBound(free_.left(), placed.left(), free_.right() + 1 - placed.width()));
        placed.moveTop(qBound(free_.top(), placed.top(), free_.bottom() + 1 - placed.height()));
        return placed.topLeft();
    }

    void placeSidebar(int splitterWidth)
    {
        const int panes = splitterWidth - splitter_->handleWidth();
        const int sidebar = qMin(sidebarWidth_, panes / 2);
        splitter_->setSizes({sidebar, panes - sidebar});
    }

    int scrollBarWidth(const QWidget* view) const
    {
        return view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    }

    // What lies around the list's columns in the splitter's right pane: frames, margins, a scroll bar.
    int aroundColumns() const
    {
        int around = 2 * list_->frameWidth() + scrollBarWidth(list_);
        for (const QWidget* widget = list_->parentWidget(); widget && widget != splitter_;
             widget = widget->parentWidget()) {
            if (const auto* frame = qobject_cast<const QFrame*>(widget))
                around += 2 * frame->frameWidth();
            if (const QLayout* layout = widget->layout())
                around += layout->contentsMargins().left() + layout->contentsMargins().right();
        }
        return around;
    }

    void retranslate()
    {
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(model_, &change);
    }

    // The shown folder's entries have come: their columns widen, and the
    // chooser where the list cannot hold them (its width set here, as the
    // window system may take a moment to apply it).
    void fitColumns()
    {
        const int wanted = qMin(around_ + sidebarWidth_ + widenColumns(), widest());
        if (width_ == 0 || wanted <= width_)
            return;
        width_ = wanted;
        // Size and place in one step, about the same centre.
        const QRect outer = chooser_.frameGeometry();
        const QRect inner = chooser_.geometry();
        QRect placed(outer.topLeft(), outer.size() + QSize(width_ - inner.width(), 0));
        placed.moveCenter(outer.center());
        chooser_.setGeometry(
            QRect(onScreen(placed) + (inner.topLeft() - outer.topLeft()), QSize(width_, inner.height())));
    }

    // Each column at least as wide as its header and its texts, never
    // narrower than it was; returns what they take side by side.
    int widenColumns()
    {
        int length = 0;
        for (int column = 0; column < list_->header()->count(); ++column) {
            if (list_->isColumnHidden(column))
                continue;
            list_->setColumnWidth(column, qMax(list_->columnWidth(column), widthNeeded(column)));
            length += list_->columnWidth(column);
        }
        return length;
    }

    // What a column's header and texts need: those of the shown folder's
    // first few hundred entries (enough to tell), and those the column can
    // hold that no entry may have yet (a kind, a date in the system's form).
    int widthNeeded(int column) const
    {
        int needed = list_->header()->sectionSizeHint(column);
        const QModelIndex shown = list_->rootIndex();
        const int rows = qMin(model_->rowCount(shown), 500);
        for (int row = 0; row < rows; ++row)
            needed = qMax(needed, list_->sizeHintForIndex(model_->index(row, column, shown)).width());
        const int margins = 2 * (list_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list_) + 1);
        const QFontMetrics metrics = list_->fontMetrics();
        const QStringList possible =
            column == 2   ? QStringList{QStringLiteral("フォルダー"), QStringLiteral("ドライブ")}
            : column == 3 ? QStringList{QLocale::system().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)),
                                                                   QLocale::ShortFormat)}
                          : QStringList{};
        for (const QString& text : possible)
            needed = qMax(needed, metrics.horizontalAdvance(text) + metrics.horizontalAdvance(u'0') + margins);
        return needed;
    }

    QFileDialog& chooser_;
    QListView* sidebar_;
    QSplitter* splitter_;
    QTreeView* list_;
    QFileSystemModel* model_;
    QTimer widen_;
    int sidebarWidth_ = 0;  // what the sidebar's places need
    int outside_ = 0;       // the chooser's width beside its splitter
    int around_ = 0;        // the chooser's width beside the sidebar and the columns
    int width_ = 0;         // the width the chooser was given last; 0 before it was fitted
    QRect free_;            // the screen's free area
    QSize frame_;           // the window frame's size
};

}  // namespace

QString StandardDialogs::chooseFolder(QWidget* parent, const QString& startFolder)
{
    const BlockedWindow blocked(parent);
    if (const std::optional<QString> picked = pickFolderNatively(parent, startFolder))
        return *picked;
    // Made before the chooser and so gone after it: its listing thread asks it until the chooser goes.
    EntryKindsInJapanese kinds;
    QFileDialog chooser(parent, QString(), startFolder);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    chooser.setWindowModality(Qt::NonModal);
    chooser.setIconProvider(&kinds);
    speakJapanese(chooser);
    WholeChooser whole(chooser);
    whole.fit();
    putOnTop(chooser);
    QEventLoop loop;
    QObject::connect(&chooser, &QDialog::finished, &loop, &QEventLoop::quit);
    chooser.show();
    loop.exec();
    if (chooser.result() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return QString();
    return chooser.selectedFiles().front();
}

void StandardDialogs::showStartFailure(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("zelm"), message);
    putOnTop(box);
    box.exec();
}

void StandardDialogs::showStartNotice(const QString& message)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("zelm"), message);
    putOnTop(box);
    box.exec();
}

}  // namespace zelm::app
