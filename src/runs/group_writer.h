#pragma once
#include "deferred_outputs.h"
#include "files/failure.h"
#include "files/output_writer.h"

#include <QFileDevice>

#include <optional>
#include <vector>

namespace zelm::runs {

// One converted file of a group whose outputs are written together.
struct GroupMember {
    const DeferredOutputs* outputs;
    std::optional<QFileDevice::Permissions> permissions;  // the source's, which its outputs may not exceed
    std::optional<files::Failure> failure;                // set when an output could not be written or named
};

// Writes the outputs of a group of converted files: every output to a
// temporary file, then all of them made durable at once, then each given its
// name in order. A file's first failure is its `failure`; the outputs that
// file had before it stay, as they would have one file after another.
void writeGroup(std::vector<GroupMember>& group, files::OutputWriter& writer);

}  // namespace zelm::runs
