/*
 * Gives each file its handler and the context that handler works in, drawing on ciphers, settings
 * and clock offsets gathered once for the run.
 */
#include "handler_access.h"

#include <algorithm>

namespace zelm::runs {

HandlerAccess::HandlerAccess(const Setup& setup, const std::atomic<bool>& stop, RunObserver& observer)
    : lineEnd_(setup.lineEnd), encoder_(setup.encoder), clockOffsets_(setup.clockOffsets),
      runStartedMs_(setup.runStartedMs), stop_(stop), observer_(observer)
{
    // At least one cipher is made even for a thread count of 0, so worker 0 has an element to
    // index.
    for (int i = 0; i < std::max(setup.threads, 1); ++i)
        ciphers_.emplace_back(setup.key);
}

const kinds::FileKind* HandlerAccess::handlerFor(const FileStep& file)
{
    // The exchange lets exactly one thread see false, so concurrent first files cause one notice.
    if (!told_.exchange(true))
        observer_.handingToHandler();
    return kinds::kindForSuffix(file.parts.suffix);
}

kinds::HandlerContext HandlerAccess::contextFor(const FileStep& file, int thread, files::OutputSink& outputs)
{
    // A folder missing from the offsets gets 0.
    return {
        .cipher = ciphers_[static_cast<std::size_t>(thread)],
        .lineEnd = lineEnd_,
        .outputs = outputs,
        .encoder = encoder_,
        .stop = files::StopCheck(&stop_),
        .clockOffsetMs = clockOffsets_.value(file.parts.folder),
        .runStartedMs = runStartedMs_,
    };
}

files::Failure HandlerAccess::noHandler()
{
    return {files::FailureCause::Other, QStringLiteral("この種類のファイルは扱えません")};
}

}  // namespace zelm::runs
