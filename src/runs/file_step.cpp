#include "file_step.h"

#include <QSet>

namespace zelm::runs {

void removeStaleTemporaries(const QStringList& files)
{
    QSet<QString> folders;
    for (const QString& path : files)
        folders.insert(PathParts::of(path).folder);
    for (const QString& folder : folders)
        kinds::OutputWriter::removeStaleTemporaries(folder);
}

FileStep::FileStep(const QString& path, const QDateTime& clockReading)
    : stamp(timeStamp(clockReading)), parts(PathParts::of(path))
{
    report.path = path;
    report.fileName = parts.fileName();
}

FileStep::Ending FileStep::callHandler(RunObserver& observer, bool& handedOver,
                                       const std::function<void(const kinds::FileKind&)>& call)
{
    if (!handedOver) {
        handedOver = true;
        observer.handingToHandler();
    }
    try {
        const kinds::FileKind* handler = kinds::kindForSuffix(parts.suffix);
        if (!handler)
            throw std::runtime_error("no handler for this kind of file");
        call(*handler);
        return Ending::Returned;
    } catch (const kinds::ReadFailure& error) {
        report.error = QString::fromStdString(error.what());
        return Ending::ReadFailure;
    } catch (const std::exception& error) {
        report.error = QString::fromStdString(error.what());
    } catch (...) {
        report.error = QStringLiteral("unknown failure");
    }
    return Ending::Failed;
}

}  // namespace zelm::runs
