#include "group_writer.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace zelm::runs {
namespace {

void recordFailure(StagedFile& file, const files::Failure& failure)
{
    if (!file.failure)
        file.failure = failure;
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
void nameStagedFile(StagedFile& file, files::OutputWriter& writer)
{
    QStringList named;  // this file's outputs named so far
    for (std::size_t k = 0; k < file.outputs.size(); ++k) {
        const auto placed = writer.place(file.outputs[k]);
        if (placed) {
            named.append(QDir::toNativeSeparators(*placed));
            continue;
        }
        file.failure = afterNamed(placed.failure(), named);
        for (std::size_t rest = k + 1; rest < file.outputs.size(); ++rest)
            files::OutputWriter::discard(file.outputs[rest]);
        return;
    }
    if (file.failure)
        file.failure = afterNamed(*file.failure, named);
}

StagedFile stageOutputs(const std::vector<std::pair<files::PathParts, QByteArray>>& outputs,
                        const files::SourcePermissions& source, files::OutputWriter& writer,
                        const files::OutputWriter::BeforeBytes& beforeBytes)
{
    StagedFile file;
    bool told = false;
    const files::OutputWriter::BeforeBytes once = [&] {
        if (beforeBytes && !std::exchange(told, true))
            beforeBytes();
    };
    for (const auto& [wanted, bytes] : outputs) {
        const auto output = writer.stage(wanted, bytes, source, once);
        if (!output) {
            recordFailure(file, output.failure());
            break;  // a file's later outputs are not written after one that failed
        }
        file.outputs.push_back(*output);
    }
    return file;
}

bool makeGroupDurable(std::vector<StagedFile>& files, files::OutputWriter& writer)
{
    QStringList temporaries;
    for (const StagedFile& file : files)
        for (const files::OutputWriter::Staged& output : file.outputs)
            temporaries.append(output.temporary);
    if (temporaries.isEmpty())
        return false;
    if (const auto failure = writer.makeDurable(temporaries)) {
        for (StagedFile& file : files) {
            for (const files::OutputWriter::Staged& output : file.outputs)
                files::OutputWriter::discard(output);
            if (!file.outputs.empty())
                recordFailure(file, *failure);
            file.outputs.clear();
        }
        return false;
    }
    for (const StagedFile& file : files)
        for (const files::OutputWriter::Staged& output : file.outputs)
            writer.expect(output);
    return true;
}

}  // namespace zelm::runs
