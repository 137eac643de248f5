#pragma once
#include <QLockFile>
#include <QPoint>

#include <memory>

namespace zelm::app {

// How far this process's main window is moved from the centre so that it
// does not lie exactly over the main window of another zelm already running:
// each running zelm holds a numbered lock in the temporary folder for as long
// as it runs (a crashed one's lock counts as free).
class InstanceSlot {
public:
    InstanceSlot();
    ~InstanceSlot();
    InstanceSlot(const InstanceSlot&) = delete;
    InstanceSlot& operator=(const InstanceSlot&) = delete;
    QPoint offset() const;

private:
    int number_ = 0;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace zelm::app
