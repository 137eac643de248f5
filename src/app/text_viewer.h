#pragma once
#include <QWidget>

class QPlainTextEdit;

namespace zelm::app {

// A window with one read-only scrolled text view filling it; long lines wrap
// at the view's edge, at any character.
class TextViewer : public QWidget {
    Q_OBJECT
public:
    TextViewer(QWidget* parent, const QString& title, QSize size);
    void showText(const QString& text);
    QPlainTextEdit* view() const { return view_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPlainTextEdit* view_;
};

}  // namespace zelm::app
