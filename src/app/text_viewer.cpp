#include "text_viewer.h"

#include "placed_widgets.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace zelm::app {
namespace {

// The help texts line up their columns assuming a Japanese character is
// exactly two Latin ones wide: a fixed-width font whose Japanese characters
// are twice its Latin ones, as the platform offers one.
QFont columnFont()
{
    const QStringList families = QFontDatabase::families();
    for (const QString& wanted : {QStringLiteral("MS Gothic"), QStringLiteral("ＭＳ ゴシック"),
                                  QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Noto Sans Mono CJK SC")}) {
        if (families.contains(wanted)) {
            QFont font(wanted);
            font.setStyleHint(QFont::TypeWriter);
            return font;
        }
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

}  // namespace

TextViewer::TextViewer(QWidget* parent, const QString& title, QSize size) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    designedSize_ = size;
    // A later viewer moves on past one standing at the design's place, as
    // long as it keeps half the size it would have there.
    move(openingOrigin(this, designedSize_.boundedTo(roomFrom(this, ownWindowOrigin)) / 2));
    keepOnScreen();
    view_ = new QPlainTextEdit(this);
    view_->setFont(columnFont());
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view_->setWordWrapMode(QTextOption::WrapAnywhere);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setReadOnly(true);
    // A caret in the read-only text: the keys move it and select with it,
    // Ctrl+C copies, and a screen reader reads line by line where it stands.
    view_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    view_->setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

void TextViewer::keepOnScreen()
{
    // The designed size where the screen's free area holds it from the
    // window's place, else as much as it holds: at a large scale or on a
    // small screen the window and its frame stay on the screen.
    resize(designedSize_.boundedTo(roomFrom(this, frameGeometry().topLeft())));
}

void TextViewer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The frame is known once the window manager has framed the window.
    QTimer::singleShot(0, this, [this] { keepOnScreen(); });
    QTimer::singleShot(200, this, [this] { keepOnScreen(); });
}

void TextViewer::keyPressEvent(QKeyEvent* event)
{
    // Esc closes a viewer, as it does a dialog (the text passes it on).
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TextViewer::showText(const QString& text)
{
    view_->setPlainText(text);
    view_->moveCursor(QTextCursor::Start);
}

}  // namespace zelm::app
