#include "ge_dialog.h"

#include "guard.h"
#include "keyboard.h"
#include "widget_style.h"

#include <QLabel>
#include <QPushButton>

namespace zelm::app {
namespace {

QLabel* placeLabel(QWidget* parent, const char* name, const QString& text, QPoint at)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(fontOfSize(10));
    label->adjustSize();
    label->move(at);
    label->show();
    return label;
}

QPushButton* placeButton(QWidget* parent, const char* name, const QString& text, QPoint at)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(fontOfSize(12));
    paintButton(button, QColor(0xd7, 0xee, 0xff), Qt::black);
    pressableByKeyboard(button);
    button->resize(sizeInCharacters(button->font(), 20, 1).expandedTo(button->sizeHint()));
    button->move(at);
    button->show();
    return button;
}

}  // namespace

GeDialog::GeDialog(QWidget* parent, config::ConfFolder conf) : QWidget(parent, Qt::Window), conf_(std::move(conf))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ge設定"));
    setFixedSize(300, 200);
    move(10, 10);
    placeLabel(this, "gsw_t1", QStringLiteral("元データ確認用のgeファイルを作成しますか？"), {20, 20});
}

void GeDialog::build()
{
    const bool on = conf_.readGeSetting();
    placeLabel(this, "gsw_t2",
               on ? QStringLiteral("現在の設定：geを作成する") : QStringLiteral("現在の設定：geを作成しない"),
               {20, 50});
    auto* makeButton = placeButton(this, "gsw_btn1", QStringLiteral("geを作成する"), {55, 100});
    auto* skipButton = placeButton(this, "gsw_btn2", QStringLiteral("geを作成しない"), {55, 135});
    connect(makeButton, &QPushButton::clicked, this, guarded("ge_t", [this] { ge_t(); }));
    connect(skipButton, &QPushButton::clicked, this, guarded("ge_f", [this] { ge_f(); }));
}

void GeDialog::ge_t()
{
    conf_.turnGeOn();
    close();
}

void GeDialog::ge_f()
{
    conf_.turnGeOff();
    close();
}

}  // namespace zelm::app
