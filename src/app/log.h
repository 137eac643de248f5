#pragma once
#include <QLoggingCategory>

namespace zelm::app {

// What the windows write to the error output: a handler that failed, a file
// of a run that failed, a window icon that could not be read. The user never
// sees these; QT_LOGGING_RULES can silence or widen them.
Q_DECLARE_LOGGING_CATEGORY(lcWindows)
Q_DECLARE_LOGGING_CATEGORY(lcRuns)

}  // namespace zelm::app
