#pragma once
#include <QWidget>

class QPlainTextEdit;

namespace zelm::app {

// A window with one read-only scrolled text view filling it; long lines wrap
// at the view's edge, at any character. It opens at the design's place, or
// moved on past a window standing there (openingOrigin), and keeps to the
// screen: smaller than designed where the screen would not hold it.
class TextViewer : public QWidget {
    Q_OBJECT
public:
    TextViewer(QWidget* parent, const QString& title, QSize size);
    void showText(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void keepOnScreen();

    QPlainTextEdit* view_;
    QSize designedSize_;
};

}  // namespace zelm::app
