#pragma once
#include "run_window.h"
#include "run_worker.h"
#include "runs/file_listing.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace zelm::app::run_windows {

// How a run's files are to be listed: the paths dropped on its panel, as
// `listDropped` takes them, or the folder the user chooses (the chooser
// starts at `startFolder`), as `listFolder` lists it; an empty function when
// the choice is cancelled. Only the chooser runs here: the listing runs when
// the function is called, on a worker.
std::function<zelm::runs::Listing()> chosenListing(const RunEnvironment& environment,
                                                   const std::optional<QStringList>& dropped,
                                                   const QString& startFolder,
                                                   zelm::runs::Listing (*listDropped)(const QStringList&),
                                                   zelm::runs::Listing (*listFolder)(const QString&));

// Lists a run's files on a worker of `workers`, so that a folder on a slow
// share never keeps the program from answering. Meanwhile `window` shows
// 読み込み中…, and Esc closes it as its close box does. `listed` gets the
// listing on the GUI thread, unless the window was closed meanwhile: then
// the listing is dropped, and the worker ends once the share has answered.
void listInBackground(RunWindow& window, WorkerRegistry& workers, std::function<zelm::runs::Listing()> list,
                      std::function<void(const zelm::runs::Listing&)> listed);

}  // namespace zelm::app::run_windows
