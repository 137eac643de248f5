/*
 * Defines the logging categories and writes handler failures to lcWindows as warnings.
 */
#include "guard.h"

#include "log.h"

namespace zelm::app {

Q_LOGGING_CATEGORY(lcWindows, "zelm.windows")
Q_LOGGING_CATEGORY(lcRuns, "zelm.runs")

void reportHandlerFailure(const char* handler, const char* what)
{
    qCWarning(lcWindows, "%s: %s", handler, what);
}

}  // namespace zelm::app
