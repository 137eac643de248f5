#include "file_step.h"

#include "file_listing.h"

#include <QSet>

namespace zelm::runs {

QDateTime localNow()
{
    return QDateTime::currentDateTime();
}

void removeStaleTemporaries(const QStringList& files)
{
    QSet<QString> folders;
    for (const QString& path : files)
        folders.insert(PathParts::of(displayPath(path)).folder);
    for (const QString& folder : folders)
        kinds::OutputWriter::removeStaleTemporaries(folder);
}

FileStep::FileStep(const QString& listedPath, const QDateTime& clockReading)
    : path(displayPath(listedPath)), stamp(timeStamp(clockReading)), parts(PathParts::of(path)),
      unrepresentable(isUnrepresentable(listedPath))
{}

bool writeOutputs(const DeferredOutputs& outputs, kinds::OutputWriter& writer, QString& detail, FailureCause& cause)
{
    try {
        outputs.writeThrough(writer);
        return true;
    } catch (const kinds::NameTooLong& error) {
        detail = QString::fromStdString(error.what());
        cause = FailureCause::NameTooLong;
    } catch (const std::exception& error) {
        detail = QString::fromStdString(error.what());
    }
    return false;
}

}  // namespace zelm::runs
