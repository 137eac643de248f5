#include "placed_widgets.h"

#include "keyboard.h"
#include "widget_style.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace zelm::app {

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
    label->show();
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
    button->show();
    return button;
}

namespace {

QMargins frameOf(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

}  // namespace

QSize roomFrom(const QWidget* window, QPoint origin)
{
    const QScreen* shownOn = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!shownOn)
        return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    const QRect free = shownOn->availableGeometry();
    // Before the window manager has framed it, its frame is taken to be the main window's.
    QMargins extra = frameOf(window);
    if (extra.isNull() && window->parentWidget())
        extra = frameOf(window->parentWidget()->window());
    // At a fractional scale the screen's pixels may round one more.
    const int rounding = qFuzzyCompare(shownOn->devicePixelRatio(), qRound(shownOn->devicePixelRatio())) ? 0 : 1;
    return {free.right() + 1 - origin.x() - extra.left() - extra.right() - rounding,
            free.bottom() + 1 - origin.y() - extra.top() - extra.bottom() - rounding};
}

QPoint openingOrigin(const QWidget* window, QSize least)
{
    const QPoint origin = cascadedOrigin(ownWindowOrigin, window);
    const QSize room = roomFrom(window, origin);
    return room.width() >= least.width() && room.height() >= least.height() ? origin : ownWindowOrigin;
}

}  // namespace zelm::app
