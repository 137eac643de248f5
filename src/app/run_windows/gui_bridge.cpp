/*
 * Passes closures from a worker thread to the GUI thread through Qt's event queue. One way in
 * sleeps until the closure has run, the other returns at once. Both share a small block of state
 * with detach(), and its mutex guards the flags and the waiting count.
 */
#include "gui_bridge.h"

#include <QMetaObject>

namespace zelm::app::run_windows {

GuiBridge::GuiBridge(QObject* context) : context_(context), shared_(std::make_shared<Shared>()) {}

void GuiBridge::call(std::function<void()> change)
{
    // Shared with the closure, which may still run and set it after a detach has let this call
    // return.
    auto done = std::make_shared<bool>(false);
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->detached)
            return;
    }
    QMetaObject::invokeMethod(
        context_,
        [shared = shared_, done, change = std::move(change)] {
            // Runs on the GUI thread, where detach() runs too: no race between them.
            bool skip;
            {
                std::lock_guard lock(shared->mutex);
                skip = shared->detached;
            }
            // Run without the lock held, so the change may itself lead to detach(), which takes
            // the same mutex.
            if (!skip)
                change();
            std::lock_guard lock(shared->mutex);
            *done = true;
            shared->changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(shared_->mutex);
    ++shared_->waiting;
    // The condition is tested before sleeping, so a closure that finished earlier is not missed.
    shared_->changed.wait(lock, [&] { return *done || shared_->detached; });
    --shared_->waiting;
}

void GuiBridge::post(std::function<void()> change)
{
    QMetaObject::invokeMethod(
        context_,
        [shared = shared_, change = std::move(change)] {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->detached)
                    return;
            }
            change();  // on the GUI thread, where detach() runs too
        },
        Qt::QueuedConnection);
}

bool GuiBridge::hasWaitingCall() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->waiting > 0;
}

void GuiBridge::detach()
{
    std::lock_guard lock(shared_->mutex);
    shared_->detached = true;
    shared_->changed.notify_all();
}

}  // namespace zelm::app::run_windows
