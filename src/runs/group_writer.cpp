#include "group_writer.h"

#include <QDir>

namespace zelm::runs {
namespace {

void recordFailure(GroupMember& member, const files::Failure& failure)
{
    if (!member.failure)
        member.failure = failure;
}

}  // namespace

void writeGroup(std::vector<GroupMember>& group, files::OutputWriter& writer)
{
    using Staged = files::OutputWriter::Staged;
    std::vector<std::vector<Staged>> staged(group.size());
    QStringList temporaries;
    for (std::size_t i = 0; i < group.size(); ++i) {
        for (const auto& [wantedPath, bytes] : group[i].outputs->outputs()) {
            const auto output = writer.stage(wantedPath, bytes, group[i].permissions);
            if (!output) {
                recordFailure(group[i], output.failure());
                break;  // a file's later outputs are not written after one that failed
            }
            staged[i].push_back(*output);
            temporaries.append(output->temporary);
        }
    }
    if (const auto failure = files::OutputWriter::makeDurable(temporaries)) {
        for (std::size_t i = 0; i < group.size(); ++i) {
            for (const Staged& output : staged[i])
                files::OutputWriter::discard(output);
            if (!staged[i].empty())
                recordFailure(group[i], *failure);
        }
        return;
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
        QStringList named;  // this file's outputs named so far
        for (std::size_t k = 0; k < staged[i].size(); ++k) {
            const auto placed = writer.place(staged[i][k]);
            if (placed) {
                named.append(QDir::toNativeSeparators(*placed));
            } else {
                // An output named before this one stays: the report says which.
                files::Failure failure = placed.failure();
                if (!named.isEmpty()) {
                    failure.cause = files::FailureCause::LaterOutput;
                    failure.detail += QStringLiteral("(書き込み済みの出力: %1)").arg(named.join(QStringLiteral("、")));
                }
                recordFailure(group[i], failure);
                for (std::size_t rest = k + 1; rest < staged[i].size(); ++rest)
                    files::OutputWriter::discard(staged[i][rest]);
                break;
            }
        }
    }
}

}  // namespace zelm::runs
