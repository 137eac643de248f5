#include "file_step.h"

#include "config/file_placement.h"
#include "file_listing.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace zelm::runs {

QDateTime localNow()
{
    return QDateTime::currentDateTime();
}

void removeStaleTemporaries(const QStringList& files)
{
    QSet<QString> folders;
    QSet<QString> listed;
    for (const QString& path : files) {
        listed.insert(displayPath(path));
        folders.insert(PathParts::of(displayPath(path)).folder);
    }
    for (const QString& folder : folders)
        kinds::removeStaleTemporaries(folder, listed);
}

FileStep::FileStep(const QString& listedPath, const QDateTime& clockReading)
    : path(displayPath(listedPath)), stamp(timeStamp(clockReading)), parts(PathParts::of(path)),
      unrepresentable(isUnrepresentable(listedPath)), link(isLink(listedPath))
{
#ifndef Q_OS_WIN
    if (!unrepresentable && !link)
        permissions = QFileInfo(path).permissions();
#endif
}

QMap<QString, qint64> clockOffsetsOf(const QStringList& files, kinds::OutputWriter& writer)
{
    QMap<QString, qint64> offsets;
    for (const QString& path : files) {
        const QString folder = PathParts::of(displayPath(path)).folder;
        if (!offsets.contains(folder))
            offsets.insert(folder, writer.clockOffsetMs(folder));
    }
    return offsets;
}

FailureCause causeOf(kinds::Refusal refusal)
{
    switch (refusal) {
    case kinds::Refusal::NotAWordDocument: return FailureCause::NotAWordDocument;
    case kinds::Refusal::PasswordProtected: return FailureCause::PasswordProtected;
    case kinds::Refusal::NoPermission: return FailureCause::NoPermission;
    case kinds::Refusal::InUse: return FailureCause::InUse;
    case kinds::Refusal::Changing: return FailureCause::Changing;
    case kinds::Refusal::Link: return FailureCause::Link;
    case kinds::Refusal::None: break;
    }
    return FailureCause::Other;
}

void describeFailure(const std::exception& error, QString& detail, FailureCause& cause)
{
    detail = QString::fromStdString(error.what());
    if (dynamic_cast<const kinds::NameTooLong*>(&error))
        cause = FailureCause::NameTooLong;
}

namespace {

// Records why a file's output failed; the first failure of a file counts.
void recordFailure(GroupMember& member, const std::exception& error)
{
    if (member.failed)
        return;
    member.failed = true;
    describeFailure(error, member.report->detail, member.report->cause);
}

}  // namespace

std::vector<cipher::Cipher> ciphersFor(const cipher::KeyParams& key, int threads)
{
    std::vector<cipher::Cipher> ciphers;
    for (int i = 0; i < std::max(threads, 1); ++i)
        ciphers.emplace_back(key);
    return ciphers;
}

void writeGroup(std::vector<GroupMember>& group, kinds::OutputWriter& writer)
{
    std::vector<std::vector<kinds::OutputWriter::Staged>> staged(group.size());
    QStringList temporaries;
    for (std::size_t i = 0; i < group.size(); ++i) {
        for (const auto& [wantedPath, bytes] : group[i].outputs->outputs()) {
            try {
                staged[i].push_back(writer.stage(wantedPath, bytes, group[i].permissions));
                temporaries.append(staged[i].back().temporary);
            } catch (const std::exception& error) {
                recordFailure(group[i], error);
                break;  // a file's later outputs are not written after one that failed
            }
        }
    }
    try {
        config::makeDurable(temporaries);
    } catch (const std::exception& error) {
        for (std::size_t i = 0; i < group.size(); ++i) {
            for (const auto& output : staged[i])
                kinds::OutputWriter::discard(output);
            if (!staged[i].empty())
                recordFailure(group[i], error);
        }
        return;
    }
    for (std::size_t i = 0; i < group.size(); ++i) {
        for (std::size_t k = 0; k < staged[i].size(); ++k) {
            try {
                writer.place(staged[i][k]);
            } catch (const std::exception& error) {
                recordFailure(group[i], error);
                for (std::size_t rest = k + 1; rest < staged[i].size(); ++rest)
                    kinds::OutputWriter::discard(staged[i][rest]);
                break;
            }
        }
    }
}

}  // namespace zelm::runs
