#pragma once
#include "files/failure.h"
#include "files/output_writer.h"

#include <QByteArray>
#include <QFileDevice>

#include <optional>
#include <utility>
#include <vector>

namespace zelm::runs {

// One converted file's outputs, staged to temporary files (written, not yet
// durable, not yet named), or its first failure.
struct StagedFile {
    std::vector<files::OutputWriter::Staged> outputs;
    std::optional<files::Failure> failure;  // set when an output could not be written or named
};

// Writes a converted file's outputs (each its wanted name and bytes) to
// temporary files, in the order made; after one that fails, none. `source`:
// the source's mode and group, which its outputs take, or narrow to
// (OutputWriter::stage()). `beforeBytes` is called once, before the file's
// first byte (see OutputWriter::stage()).
// Safe on several threads at once, for different files.
StagedFile stageOutputs(const std::vector<std::pair<files::PathParts, QByteArray>>& outputs,
                        const files::SourcePermissions& source, files::OutputWriter& writer,
                        const files::OutputWriter::BeforeBytes& beforeBytes = {});

// A group of staged files named together, in two steps. First its outputs
// are made durable all at once and announced to the writer (expect()); false
// when nothing is left to name (none staged, or the sync failed: then every
// file that had outputs fails, and they are gone). Then each file is named
// (nameStagedFile(), several files at once if need be), and the group ended
// (OutputWriter::endGroup()).
bool makeGroupDurable(std::vector<StagedFile>& files, files::OutputWriter& writer);

// Gives one file's staged outputs their names, in order; after one that
// fails, the rest are discarded. A file's first failure is its `failure`;
// the outputs it had named before it stay, as they would have one file
// after another.
void nameStagedFile(StagedFile& file, files::OutputWriter& writer);

}  // namespace zelm::runs
