#pragma once
#include "files/output_writer.h"
#include "group_writer.h"
#include "worker_pool.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zelm::runs {

// Names a run's groups of staged files on threads of its own, one group at
// a time and several of its files at once, while the run goes on converting
// and staging the files after them: on a file server each name costs a few
// trips, which are then on their way side by side instead of one after
// another. A group is made durable together first (makeGroupDurable()).
// Files that want one name (the same fu name within a second) are named in
// the listing's order, so that which of them gets " (2)" is what one file
// after another gives; the others in any order.
class GroupNaming {
public:
    // `named` is called on a naming thread once a started group is named.
    GroupNaming(files::OutputWriter& writer, int threads, std::function<void()> named);

    // Starts naming `files`; none other is being named.
    void start(std::vector<std::unique_ptr<RunFile>> files);
    // A group is started and not yet taken.
    bool busy() const;
    // The started group is named.
    bool named() const;
    // Waits until the started group is named and returns it, each file with
    // its failure as nameStagedFile() left it; none is being named after.
    std::vector<std::unique_ptr<RunFile>> take();

private:
    struct Group;
    void nameFile(const std::shared_ptr<Group>& group, std::size_t index);
    void groupNamed();

    files::OutputWriter& writer_;
    const std::function<void()> namedCallback_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<Group> group_;  // the group started and not yet taken
    bool named_ = false;
    // Declared last: it is gone, and its tasks with it, before anything they use.
    WorkerPool pool_;
};

}  // namespace zelm::runs
