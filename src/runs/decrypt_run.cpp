#include "decrypt_run.h"

#include "kinds/file_kind.h"
#include "output_names.h"

namespace zelm::runs {

DecryptRun::DecryptRun(DecryptSettings settings, kinds::OutputWriter* writer)
    : settings_(std::move(settings)), cipher_(settings_.key), writer_(writer ? writer : &ownWriter_)
{
}

FileReport DecryptRun::decryptOne(const QString& path, RunObserver& observer, bool& handedOver)
{
    const QString stamp = timeStamp(settings_.clock());
    const PathParts parts = PathParts::of(path);
    FileReport report;
    report.path = path;
    report.fileName = parts.fileName();
    DecryptResult result = DecryptResult::Ok;
    if (const auto inner = innerStem(parts.stem); !inner) {
        result = DecryptResult::NameNotRecognised;
    } else {
        if (!handedOver) {
            handedOver = true;
            observer.handingToHandler();
        }
        try {
            const kinds::FileKind* handler = kinds::kindForSuffix(parts.suffix);
            if (!handler)
                throw std::runtime_error("no handler for this kind of file");
            kinds::HandlerContext context{cipher_, settings_.lineEnd, *writer_};
            handler->decrypt(path, fuName(parts.folder, *inner, stamp, handler->suffix()), context);
        } catch (const kinds::ReadFailure& error) {
            result = DecryptResult::ReadFailure;
            report.error = QString::fromStdString(error.what());
        } catch (const std::exception& error) {
            result = DecryptResult::Failed;
            report.error = QString::fromStdString(error.what());
        } catch (...) {
            result = DecryptResult::Failed;
            report.error = QStringLiteral("unknown failure");
        }
    }
    report.resultCode = static_cast<int>(result);
    report.message = decryptMessage(result);
    return report;
}

DecryptSummary DecryptRun::run(RunObserver& observer, const std::atomic<bool>& stop)
{
    DecryptSummary summary;
    bool handedOver = false;
    for (const QString& path : settings_.files) {
        if (stop.load()) {
            summary.stopped = true;
            break;
        }
        FileReport report = decryptOne(path, observer, handedOver);
        const auto result = static_cast<DecryptResult>(report.resultCode);
        observer.fileEnded(report);
        summary.files.append(std::move(report));
        if (result == DecryptResult::NameNotRecognised)
            summary.flag = DecryptFlag::NameNotRecognised;
        else if (result == DecryptResult::Failed)
            summary.flag = DecryptFlag::OtherFailure;
        else if (result == DecryptResult::ReadFailure) {
            summary.endedByReadFailure = true;
            break;
        }
    }
    return summary;
}

}  // namespace zelm::runs
