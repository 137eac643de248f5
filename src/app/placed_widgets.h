#pragma once
#include <QColor>
#include <QPoint>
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

}  // namespace zelm::app
