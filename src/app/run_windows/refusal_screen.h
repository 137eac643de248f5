#pragma once
#include "run_window.h"
#include "runs/refusal_text.h"

namespace zelm::app::run_windows {

// The screen of a run that does not start (`admission`, any but Ready), in
// `window`: the aborted screen where nothing fits or nothing can be written,
// else the error screen with the refusal's heading and reason.
void showRefusal(RunWindow& window, zelm::runs::Admission admission, const zelm::runs::RefusalText& text);

}  // namespace zelm::app::run_windows
