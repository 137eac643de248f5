#pragma once
#include "files/path_parts.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace zelm::runs {

// The outputs of one converted file, each its wanted path and bytes, in the
// order made: held by the worker that converted it until it stages them
// (stageOutputs()), and named by the run in the listing's order, so that
// their names (" (2)" included) are what a run of one file after another
// gives. Nothing reaches the disk here.
class DeferredOutputs {
public:
    void add(files::PathParts wanted, QByteArray bytes) { outputs_.emplace_back(std::move(wanted), std::move(bytes)); }
    const std::vector<std::pair<files::PathParts, QByteArray>>& outputs() const { return outputs_; }
    // Lets go of the bytes, once they are staged.
    void clear() { outputs_.clear(); }

private:
    std::vector<std::pair<files::PathParts, QByteArray>> outputs_;
};

}  // namespace zelm::runs
