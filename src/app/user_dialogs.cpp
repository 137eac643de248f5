#include "user_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace zelm::app {

bool StandardDialogs::askYesNo(QWidget* parent, const QString& title, const QString& question)
{
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ"));
    return box.exec() == QMessageBox::Yes;
}

QString StandardDialogs::chooseFolder(QWidget* parent, const QString& startFolder)
{
    return QFileDialog::getExistingDirectory(parent, QString(), startFolder);
}

void StandardDialogs::showStartFailure(const QString& message)
{
    QMessageBox::critical(nullptr, QStringLiteral("zelm"), message);
}

void StandardDialogs::showStartNotice(const QString& message)
{
    QMessageBox::warning(nullptr, QStringLiteral("zelm"), message);
}

}  // namespace zelm::app
