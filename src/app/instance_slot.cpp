/*
 * Takes the first free of ten lock files; its number sets the window's shift, so number 2 gives
 * twice cascadeStep both ways.
 */
#include "instance_slot.h"

#include "widget_style.h"

#include <QDir>

namespace zelm::app {

InstanceSlot::InstanceSlot()
{
    // With all ten taken, number_ stays 0 and there is no shift.
    for (int number = 0; number < 10; ++number) {
        auto lock =
            std::make_unique<QLockFile>(QDir::temp().filePath(QStringLiteral("zelm-window-%1.lock").arg(number)));
        lock->setStaleLockTime(0);  // only a lock whose process is gone is stale
        if (lock->tryLock(0)) {
            number_ = number;
            lock_ = std::move(lock);
            return;
        }
    }
}

InstanceSlot::~InstanceSlot() = default;

QPoint InstanceSlot::offset() const
{
    return {number_ * cascadeStep, number_ * cascadeStep};
}

}  // namespace zelm::app
