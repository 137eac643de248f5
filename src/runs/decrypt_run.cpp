#include "decrypt_run.h"

#include "kinds/file_kind.h"
#include "file_step.h"
#include "output_names.h"

namespace zelm::runs {

DecryptRun::DecryptRun(DecryptSettings settings, kinds::OutputWriter* writer)
    : settings_(std::move(settings)), cipher_(settings_.key), writer_(writer ? writer : &ownWriter_)
{
}

FileReport DecryptRun::decryptOne(const QString& path, RunObserver& observer, bool& handedOver)
{
    FileStep step(path, settings_.clock());
    const PathParts& parts = step.parts;
    DecryptResult result = DecryptResult::Ok;
    if (const auto inner = innerStem(parts.stem); !inner) {
        result = DecryptResult::NameNotRecognised;
    } else {
        const auto ending = step.callHandler(observer, handedOver, [&](const kinds::FileKind& handler) {
            kinds::HandlerContext context{cipher_, settings_.lineEnd, *writer_};
            handler.decrypt(path, fuName(parts.folder, *inner, step.stamp, handler.suffix()), context);
        });
        if (ending == FileStep::Ending::ReadFailure)
            result = DecryptResult::ReadFailure;
        else if (ending == FileStep::Ending::Failed)
            result = DecryptResult::Failed;
    }
    step.report.resultCode = static_cast<int>(result);
    step.report.message = decryptMessage(result);
    return step.report;
}

DecryptSummary DecryptRun::run(RunObserver& observer, const std::atomic<bool>& stop)
{
    DecryptSummary summary;
    bool handedOver = false;
    removeStaleTemporaries(settings_.files);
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
