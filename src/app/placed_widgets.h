#pragma once
#include <QColor>
#include <QMargins>
#include <QPoint>
#include <QSize>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace zelm::app {

// A label at a fixed place, as the design lays out its windows; filled with
// designated initialisers, what is left out keeps its default.
struct LabelSpec {
    const char* name = "";  // the widget's object name
    QString text;
    int points = 0;      // 0: the default font's size
    QColor background;   // invalid, or the window's own gray: none painted
    QColor foreground;   // invalid: the default text colour
    int characters = 0;  // 0: fits
    int lines = 0;       // 0: fits
    QPoint at;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    int bottomLimit = 0;  // y that the label must not pass; 0: none
};

// A button at a fixed place, sized in characters and lines of its font.
struct ButtonSpec {
    const char* name = "";  // the widget's object name
    QString text;
    int points = 0;
    bool bold = false;
    QColor background;
    int characters = 0;
    int lines = 0;
    QPoint at;
};

// Each makes its widget on `parent` and shows it (with the parent, when that
// is not yet shown).
QLabel* placeLabel(QWidget* parent, const LabelSpec& spec);
QPushButton* placeButton(QWidget* parent, const ButtonSpec& spec);

// Where the viewers and ge設定 stand on the screen (their frame's top-left).
inline constexpr QPoint ownWindowOrigin{10, 10};

// Where such a window opens: at `ownWindowOrigin`, or, while a visible
// window of the program stands exactly there, a cascade step further down
// and to the right each time (as the run windows are placed), as long as
// `least` still fits the screen's free area from there with the window's
// frame; where it would not, at `ownWindowOrigin` itself.
QPoint openingOrigin(const QWidget* window, QSize least);
// The size that `window` can take of the screen's free area with its frame,
// the frame's top-left at `origin`.
QSize roomFrom(const QWidget* window, QPoint origin);

}  // namespace zelm::app
