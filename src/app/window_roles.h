#pragma once

namespace zelm::app {

// The program's windows that are plain widgets (the run windows, the
// viewers, ge設定) are announced to a screen reader as windows, as the main
// window is; Qt would present them as mere fillers. Once, after the
// application exists.
void announceWindowsAsWindows();

}  // namespace zelm::app
