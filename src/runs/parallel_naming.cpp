/*
 * Names one staged group at a time on pool threads. start() queues a task that makes the group
 * durable and then queues one task for each file; the last of these to finish ends the group and
 * sets `named_`, which take() waits for. The caller must take() a group before it starts another.
 * One mutex guards the state, and the slow file work runs outside it.
 */
#include "parallel_naming.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <optional>
#include <utility>

namespace zelm::runs {

struct GroupNaming::Group {
    explicit Group(std::vector<std::unique_ptr<RunFile>> staged)
        : files(std::move(staged)), waitsFor(files.size()), named(files.size(), false), left(files.size())
    {
        // Names compared without regard to letter case: a share or Windows
        // may hold one name in either case.
        QHash<QString, std::size_t> lastWanting;
        // Each file waits only for the last one before it that wants the same name, which makes a
        // chain: if files 0, 1 and 2 want one name, 1 waits for 0 and 2 for 1.
        for (std::size_t i = 0; i < files.size(); ++i) {
            for (const files::OutputWriter::Staged& output : files[i]->staged) {
                const QString name = output.wanted.path().toCaseFolded();
                const auto earlier = lastWanting.constFind(name);
                if (earlier != lastWanting.constEnd() &&
                    std::find(waitsFor[i].begin(), waitsFor[i].end(), *earlier) == waitsFor[i].end())
                    waitsFor[i].push_back(*earlier);
                lastWanting.insert(name, i);
            }
        }
    }
    // Declared first, because the members below are sized from it.
    std::vector<std::unique_ptr<RunFile>> files;
    std::vector<std::vector<std::size_t>> waitsFor;  // the earlier files that want one of its names
    // The flags are packed bits, so even different files' flags cannot be set without the lock.
    std::vector<bool> named;                         // under GroupNaming::mutex_
    std::size_t left;                                // files not yet named, under GroupNaming::mutex_
};

GroupNaming::GroupNaming(files::OutputWriter& writer, int threads, std::function<void()> named)
    : writer_(writer), namedCallback_(std::move(named)), pool_(std::max(threads, 1))
{}

void GroupNaming::start(std::vector<std::unique_ptr<RunFile>> files)
{
    auto group = std::make_shared<Group>(std::move(files));
    {
        const std::lock_guard lock(mutex_);
        group_ = group;
        named_ = false;
    }
    // The tasks share ownership of the group, since take() may drop `group_` before the last task
    // returns. If the sync fails, the group still counts as named, so that take() returns its
    // files with their failures.
    pool_.submit([this, group](int) {
        if (!makeGroupDurable(group->files, writer_)) {
            groupNamed();
            return;
        }
        // Tasks begin in the order given: a file's earlier namesakes are
        // being named or named by the time it waits for them.
        for (std::size_t i = 0; i < group->files.size(); ++i)
            pool_.submit([this, group, i](int) { nameFile(group, i); });
    });
}

bool GroupNaming::busy() const
{
    const std::lock_guard lock(mutex_);
    return group_ != nullptr;
}

bool GroupNaming::named() const
{
    const std::lock_guard lock(mutex_);
    return group_ && named_;
}

std::vector<std::unique_ptr<RunFile>> GroupNaming::take()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return named_; });
    std::vector<std::unique_ptr<RunFile>> files = std::move(group_->files);
    group_.reset();
    return files;
}

void GroupNaming::nameFile(const std::shared_ptr<Group>& group, std::size_t index)
{
    {
        std::unique_lock lock(mutex_);
        const std::vector<std::size_t>& earlier = group->waitsFor[index];
        changed_.wait(lock, [&] {
            return std::all_of(earlier.begin(), earlier.end(), [&](std::size_t e) { return group->named[e]; });
        });
    }
    nameStagedFile(*group->files[index], writer_);
    bool last = false;
    {
        const std::lock_guard lock(mutex_);
        // Set even when naming failed, or files waiting for this one would never go on.
        group->named[index] = true;
        last = --group->left == 0;
    }
    changed_.notify_all();
    if (last) {
        // Comes before groupNamed(), so take() cannot return a group that is not yet ended.
        writer_.endGroup();
        groupNamed();
    }
}

void GroupNaming::groupNamed()
{
    {
        const std::lock_guard lock(mutex_);
        named_ = true;
    }
    changed_.notify_all();
    // Called without the lock, so the callback may itself call busy(), named() or take().
    if (namedCallback_)
        namedCallback_();
}

}  // namespace zelm::runs
