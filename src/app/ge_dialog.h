#pragma once
#include "config/conf_folder.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace zelm::app {

// The ge dialog (`gsw`): shows whether ge copies are made and turns the setting
// on or off. Each use of the menu item opens a dialog of its own.
class GeDialog : public QWidget {
    Q_OBJECT
public:
    GeDialog(QWidget* parent, config::ConfFolder conf);
    // Places the current-setting line and the buttons; throws, leaving the
    // question alone, when the setting cannot be read.
    void build();

    void makeGeCopies();  // `ge_t`: "geを作成する"
    void skipGeCopies();  // `ge_f`: "geを作成しない"

private:
    config::ConfFolder conf_;
};

}  // namespace zelm::app
