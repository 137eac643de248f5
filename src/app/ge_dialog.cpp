#include "ge_dialog.h"

#include "guard.h"
#include "placed_widgets.h"

#include <QLabel>
#include <QPushButton>

namespace zelm::app {
namespace {

// The dialog's buttons: its own blue, one size for both.
ButtonSpec geButton(const char* name, const QString& text, QPoint at)
{
    return {name, text, 12, false, QColor(0xd7, 0xee, 0xff), 20, 1, at};
}

}  // namespace

GeDialog::GeDialog(QWidget* parent, config::ConfFolder conf) : QWidget(parent, Qt::Window), conf_(std::move(conf))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ge設定"));
    setFixedSize(300, 200);
    move(10, 10);
    placeLabel(this,
               {"gsw_t1", QStringLiteral("元データ確認用のgeファイルを作成しますか？"), 10, {}, {}, 0, 0, {20, 20}});
}

void GeDialog::build()
{
    const bool on = conf_.readGeSetting();
    placeLabel(this, {"gsw_t2",
                      on ? QStringLiteral("現在の設定：geを作成する") : QStringLiteral("現在の設定：geを作成しない"),
                      10,
                      {},
                      {},
                      0,
                      0,
                      {20, 50}});
    auto* makeButton = placeButton(this, geButton("gsw_btn1", QStringLiteral("geを作成する"), {55, 100}));
    auto* skipButton = placeButton(this, geButton("gsw_btn2", QStringLiteral("geを作成しない"), {55, 135}));
    connect(makeButton, &QPushButton::clicked, this, guarded("makeGeCopies", [this] { makeGeCopies(); }));
    connect(skipButton, &QPushButton::clicked, this, guarded("skipGeCopies", [this] { skipGeCopies(); }));
}

void GeDialog::makeGeCopies()
{
    conf_.turnGeOn();
    close();
}

void GeDialog::skipGeCopies()
{
    conf_.turnGeOff();
    close();
}

}  // namespace zelm::app
