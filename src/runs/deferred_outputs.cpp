#include "deferred_outputs.h"

namespace zelm::runs {

QString DeferredOutputs::writeNew(const QString& wantedPath, QByteArrayView bytes)
{
    outputs_.emplace_back(wantedPath, bytes.toByteArray());
    return wantedPath;
}

void DeferredOutputs::writeThrough(kinds::OutputWriter& writer) const
{
    for (const auto& [wantedPath, bytes] : outputs_)
        writer.writeNew(wantedPath, bytes);
}

}  // namespace zelm::runs
