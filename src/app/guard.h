#pragma once
#include <QDebug>

#include <exception>
#include <utility>

namespace zelm::app {

// Writes a failure that ended a GUI handler to the error output.
void reportHandlerFailure(const char* handler, const char* what);

// Wraps a GUI handler so that no exception ever reaches Qt's event loop: a
// failure is written to the error output and the windows stay as the handler
// left them. Every slot of the program is connected through this.
template <typename Handler>
auto guarded(const char* name, Handler handler)
{
    return [name, handler = std::move(handler)](auto&&...) {
        try {
            handler();
        } catch (const std::exception& error) {
            reportHandlerFailure(name, error.what());
        } catch (...) {
            reportHandlerFailure(name, "unknown failure");
        }
    };
}

}  // namespace zelm::app
