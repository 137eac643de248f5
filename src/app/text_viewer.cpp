#include "text_viewer.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace zelm::app {

TextViewer::TextViewer(QWidget* parent, const QString& title, QSize size) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    resize(size);
    move(10, 10);
    view_ = new QPlainTextEdit(this);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view_->setWordWrapMode(QTextOption::WrapAnywhere);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setReadOnly(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
}

void TextViewer::showText(const QString& text)
{
    view_->setPlainText(text);
    view_->moveCursor(QTextCursor::Start);
}

}  // namespace zelm::app
