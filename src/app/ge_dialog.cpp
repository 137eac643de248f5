#include "ge_dialog.h"

#include "guard.h"
#include "placed_widgets.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace zelm::app {
namespace {

// The dialog's lines and buttons: its own blue, one size for both buttons.
LabelSpec geLine(const char* name, const QString& text, int y)
{
    return {.name = name, .text = text, .points = 10, .at = {20, y}};
}
ButtonSpec geButton(const char* name, const QString& text, int y)
{
    return {.name = name,
            .text = text,
            .points = 12,
            .background = QColor(0xd7, 0xee, 0xff),
            .characters = 20,
            .lines = 1,
            .at = {55, y}};
}

}  // namespace

GeDialog::GeDialog(QWidget* parent, config::ConfFolder conf, std::optional<bool> currentSetting)
    : QWidget(parent, Qt::Window), conf_(std::move(conf))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ge設定"));
    setFixedSize(300, 200);
    move(openingOrigin(this, size()));  // where a viewer would open, whole on the screen
    placeLabel(this, geLine("gsw_t1", QStringLiteral("元データ確認用のgeファイルを作成しますか？"), 20));
    if (!currentSetting)
        return;
    placeLabel(this, geLine("gsw_t2",
                            *currentSetting ? QStringLiteral("現在の設定：geを作成する")
                                            : QStringLiteral("現在の設定：geを作成しない"),
                            50));
    auto* makeButton = placeButton(this, geButton("gsw_btn1", QStringLiteral("geを作成する"), 100));
    auto* skipButton = placeButton(this, geButton("gsw_btn2", QStringLiteral("geを作成しない"), 135));
    connect(makeButton, &QPushButton::clicked, this, guarded("makeGeCopies", [this] { makeGeCopies(); }));
    connect(skipButton, &QPushButton::clicked, this, guarded("skipGeCopies", [this] { skipGeCopies(); }));
    // The keyboard starts on the current setting's button, so that Enter
    // keeps the setting; otherwise it would start on geを作成する.
    (*currentSetting ? makeButton : skipButton)->setFocus();
}

void GeDialog::keyPressEvent(QKeyEvent* event)
{
    // Esc with a modifier held, such as Shift+Esc, goes on to QWidget instead.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GeDialog::makeGeCopies()
{
    // Stored before closing: if this throws, close() is not reached and the dialog stays open.
    conf_.turnGeOn();
    close();
}

void GeDialog::skipGeCopies()
{
    conf_.turnGeOff();
    close();
}

}  // namespace zelm::app
