#pragma once
#include "config/conf_folder.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace zelm::app {

// The ge dialog (`gsw`): shows whether ge copies are made and turns the setting
// on or off. Each use of the menu item opens a dialog of its own.
class GeDialog : public QWidget {
    Q_OBJECT
public:
    // Built whole: the question, and with the current setting (none: it
    // could not be read) its line and the two buttons.
    GeDialog(QWidget* parent, config::ConfFolder conf, std::optional<bool> currentSetting);

    void makeGeCopies();  // `ge_t`: "geを作成する"
    void skipGeCopies();  // `ge_f`: "geを作成しない"

protected:
    void keyPressEvent(QKeyEvent* event) override;  // Esc closes it, as it closes the other windows

private:
    config::ConfFolder conf_;
};

}  // namespace zelm::app
