/*
 * Helpers for the look and place of widgets: fonts, sizes in characters, colours, and window
 * positions. They keep no state; the results depend on the arguments and on the application's
 * font, screen and open windows.
 */
#include "widget_style.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace zelm::app {

QFont fontOfSize(int points, bool bold)
{
    QFont font = QApplication::font();
    if (points > 0)
        font.setPointSize(points);
    font.setBold(bold);
    return font;
}

QSize sizeInCharacters(const QFont& font, int characters, int lines)
{
    const QFontMetrics metrics(font);
    return {characters * metrics.horizontalAdvance(QLatin1Char('0')), lines * metrics.lineSpacing()};
}

void paintLabel(QLabel* label, const QColor& background, const QColor& text)
{
    QPalette palette = label->palette();
    if (background.isValid()) {
        palette.setColor(QPalette::Window, background);
        // A label does not fill its own background by default, so the palette colour alone would
        // not show.
        label->setAutoFillBackground(true);
    }
    if (text.isValid())
        palette.setColor(QPalette::WindowText, text);
    label->setPalette(palette);
}

void paintButton(QPushButton* button, const QColor& background, const QColor& text)
{
    QString style = QStringLiteral("QPushButton { background-color: %1; border: 1px solid #707070; padding: 2px;")
                        .arg(background.name());
    if (text.isValid())
        style += QStringLiteral(" color: %1;").arg(text.name());
    style += QStringLiteral(" } QPushButton:pressed { background-color: %1; }").arg(background.darker(115).name());
    style += QStringLiteral(" QPushButton:disabled { color: #808080; }");
    // Where the keyboard is, for those who move with Tab.
    style += QStringLiteral(" QPushButton:focus { border: 2px solid #1e5aa8; padding: 1px; }");
    // Border plus padding is 3 pixels with focus (2 + 1) and without (1 + 2), so the text does not
    // shift.
    button->setStyleSheet(style);
}

QPoint centredOrigin(QSize screen, QSize window)
{
    // A 1025 wide screen and a 300 wide window give 362.5, cut to 362. A window wider than the
    // screen gives a negative origin: -50.5 becomes -50.
    const double x = screen.width() / 2.0 - window.width() / 2.0;
    const double y = screen.height() / 2.0 - window.height() / 2.0;
    return {static_cast<int>(std::trunc(x)), static_cast<int>(std::trunc(y))};
}

QPoint cascadedOrigin(QPoint origin, const QWidget* window)
{
    // Each try compares exact positions. With windows at (100, 100) and (130, 130), a start at
    // (100, 100) ends at (160, 160). After 20 moves the last position is taken unchecked, which
    // bounds the loop.
    for (int tries = 0; tries < 20; ++tries) {
        bool taken = false;
        for (const QWidget* other : QApplication::topLevelWidgets())
            taken = taken || (other != window && other->isVisible() && other->pos() == origin);
        if (!taken)
            break;
        origin += QPoint(cascadeStep, cascadeStep);
    }
    return origin;
}

QSize screenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A fixed size stands in when there is no primary screen.
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

}  // namespace zelm::app
