/*
 * Adds keyboard control to buttons and the menu bar from outside, without subclassing either: an
 * event filter for a button, a proxy style and a shortcut for the menu bar. The helper objects
 * have Qt parents, so they go with the widgets they serve.
 */
#include "keyboard.h"

#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>

namespace zelm::app {
namespace {

class EnterPresses final : public QObject {
public:
    // The button is also the parent, so the filter cannot outlive the pointer it keeps.
    explicit EnterPresses(QPushButton* button) : QObject(button), button_(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == button_ && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && button_->isEnabled()) {
                // Shows the button pressed and emits clicked a moment later. Returning true stops
                // the key here; on a disabled button it passes on.
                button_->animateClick();
                return true;
            }
        }
        return false;
    }

private:
    QPushButton* button_;
};

// The menu bar's own Alt handling, which only some styles switch on.
class AltOpensMenus final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

}  // namespace

void pressableByKeyboard(QPushButton* button)
{
    button->setFocusPolicy(Qt::StrongFocus);
    button->installEventFilter(new EnterPresses(button));
}

void menuBarFromKeyboard(QMainWindow* window)
{
    QMenuBar* bar = window->menuBar();
    auto* style = new AltOpensMenus;
    // QWidget::setStyle does not take ownership, so the menu bar is made the parent that deletes
    // the style.
    style->setParent(bar);
    bar->setStyle(style);
    // The item the keyboard is on stands out, as on Windows after Alt.
    bar->setStyleSheet(QStringLiteral("QMenuBar::item:selected { background: #1e5aa8; color: white; }"));
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
    // With bar as context, the connection ends when the bar is deleted and the captured pointer is
    // not used after that.
    QObject::connect(f10, &QShortcut::activated, bar, [bar] {
        if (!bar->actions().isEmpty())
            bar->setActiveAction(bar->actions().front());
    });
}

}  // namespace zelm::app
