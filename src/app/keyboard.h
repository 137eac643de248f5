#pragma once

class QMainWindow;
class QPushButton;

namespace zelm::app {

// A button as desktop users expect it from the keyboard: Tab reaches it, and
// Space or Enter presses it (Qt presses a button with Enter only in dialogs).
void pressableByKeyboard(QPushButton* button);

// F10, and Alt pressed and released alone, open the window's menu bar, as on
// Windows, whatever the widget style.
void menuBarFromKeyboard(QMainWindow* window);

}  // namespace zelm::app
