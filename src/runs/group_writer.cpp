#include "group_writer.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace zelm::runs {
namespace {

void recordFailure(RunFile& file, const files::Failure& failure)
{
    if (!file.outputFailure)
        file.outputFailure = failure;
}

// A later output's failure, with the outputs named before it, which stay:
// the report says which.
files::Failure afterNamed(files::Failure failure, const QStringList& named)
{
    if (!named.isEmpty()) {
        failure.cause = files::FailureCause::LaterOutput;
        failure.detail += QStringLiteral("(書き込み済みの出力: %1)").arg(named.join(QStringLiteral("、")));
        for (const QString& path : named)
            failure.written.append(QFileInfo(path).fileName());
    }
    return failure;
}

}  // namespace

// A failure of an output that could not even be staged (it follows those
// staged) comes after them: once they are named, it names them.
void nameStagedFile(RunFile& file, files::OutputWriter& writer)
{
    QStringList named;  // this file's outputs named so far
    for (std::size_t k = 0; k < file.staged.size(); ++k) {
        const auto placed = writer.place(file.staged[k]);
        if (placed) {
            named.append(QDir::toNativeSeparators(*placed));
            continue;
        }
        file.outputFailure = afterNamed(placed.failure(), named);
        for (std::size_t rest = k + 1; rest < file.staged.size(); ++rest)
            files::OutputWriter::discard(file.staged[rest]);
        return;
    }
    if (file.outputFailure)
        file.outputFailure = afterNamed(*file.outputFailure, named);
}

void stageOutputs(RunFile& file, files::OutputWriter& writer, const files::OutputWriter::BeforeBytes& beforeBytes)
{
    bool told = false;
    const files::OutputWriter::BeforeBytes once = [&] {
        if (beforeBytes && !std::exchange(told, true))
            beforeBytes();
    };
    for (const auto& [wanted, bytes] : file.outputs) {
        const auto output = writer.stage(wanted, bytes, file.sourcePermissions, once);
        if (!output) {
            recordFailure(file, output.failure());
            break;  // a file's later outputs are not written after one that failed
        }
        file.staged.push_back(*output);
    }
    file.outputs.clear();
}

bool makeGroupDurable(const std::vector<std::unique_ptr<RunFile>>& files, files::OutputWriter& writer)
{
    QStringList temporaries;
    for (const auto& file : files)
        for (const files::OutputWriter::Staged& output : file->staged)
            temporaries.append(output.temporary);
    if (temporaries.isEmpty())
        return false;
    if (const auto failure = writer.makeDurable(temporaries)) {
        for (const auto& file : files) {
            for (const files::OutputWriter::Staged& output : file->staged)
                files::OutputWriter::discard(output);
            if (!file->staged.empty())
                recordFailure(*file, *failure);
            file->staged.clear();
        }
        return false;
    }
    for (const auto& file : files)
        for (const files::OutputWriter::Staged& output : file->staged)
            writer.expect(output);
    return true;
}

}  // namespace zelm::runs
