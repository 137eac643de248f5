#pragma once
#include "files/output_writer.h"
#include "run_file.h"

#include <memory>
#include <vector>

namespace zelm::runs {

// Writes a converted file's outputs (each its wanted name and bytes) to
// temporary files, in the order made, into its staged outputs; after one
// that fails, none, and the failure is the file's. The outputs take the
// source's mode and group, or narrow to them (OutputWriter::stage()).
// `beforeBytes` is called once, before the file's first byte (see
// OutputWriter::stage()). Safe on several threads at once, for different
// files.
void stageOutputs(RunFile& file, files::OutputWriter& writer, const files::OutputWriter::BeforeBytes& beforeBytes = {});

// A group of staged files named together, in two steps. First its outputs
// are made durable all at once and announced to the writer (expect()); false
// when nothing is left to name (none staged, or the sync failed: then every
// file that had outputs fails, and they are gone). Then each file is named
// (nameStagedFile(), several files at once if need be), and the group ended
// (OutputWriter::endGroup()).
bool makeGroupDurable(const std::vector<std::unique_ptr<RunFile>>& files, files::OutputWriter& writer);

// Gives one file's staged outputs their names, in order; after one that
// fails, the rest are discarded. A file's first failure is its
// `outputFailure`; the outputs it had named before it stay, as they would
// have one file after another.
void nameStagedFile(RunFile& file, files::OutputWriter& writer);

}  // namespace zelm::runs
