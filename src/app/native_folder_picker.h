#pragma once
#include <QString>

#include <optional>

class QWidget;

namespace zelm::app {

// The platform's own folder picker, where the platform has one that Qt cannot
// show owned by one window alone (Windows). It is owned by `owner`'s window:
// the platform disables that window while the picker is open, and every other
// window of the program (run windows, viewers) stays usable. Starts in
// `startFolder` (empty: where the picker starts by itself).
// Returns the chosen folder with '/' separators, an empty string when the
// user cancels, and nothing where there is no such picker or it could not be
// opened (the caller then shows Qt's own chooser).
std::optional<QString> pickFolderNatively(QWidget* owner, const QString& startFolder);

}  // namespace zelm::app
