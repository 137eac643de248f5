#pragma once
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QSize>

class QWidget;
class QLabel;
class QPushButton;

namespace zelm::app {

// "gray" as the X11 colour of that name.
inline const QColor gray(0xBE, 0xBE, 0xBE);

// The toolkit's default family at `points` (0: the default font unchanged).
QFont fontOfSize(int points, bool bold = false);

// A size counted in characters (the width of the digit 0) and lines of `font`.
QSize sizeInCharacters(const QFont& font, int characters, int lines);

// Background and text colour of a label (an invalid colour keeps the default).
void paintLabel(QLabel* label, const QColor& background, const QColor& text = QColor());
// Background and text colour of a button, on every platform style.
void paintButton(QPushButton* button, const QColor& background, const QColor& text = QColor());

// The top-left corner that centres a window on a screen: each coordinate
// computed with fractional division and cut toward zero.
QPoint centredOrigin(QSize screen, QSize window);

// The primary screen's size.
QSize screenSize();

// `origin`, moved down and to the right until no other visible window of the
// program has its top-left corner there, so that a new window never hides
// one exactly beneath it.
QPoint cascadedOrigin(QPoint origin, const QWidget* window);
// How far one cascaded window is moved from the one beneath it.
constexpr int cascadeStep = 30;

}  // namespace zelm::app
