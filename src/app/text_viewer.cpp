#include "text_viewer.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QPlainTextEdit>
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
    resize(size);
    move(10, 10);
    view_ = new QPlainTextEdit(this);
    view_->setFont(columnFont());
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view_->setWordWrapMode(QTextOption::WrapAnywhere);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setReadOnly(true);
    view_->setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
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
