#include "deferred_outputs.h"

namespace zelm::runs {

QString DeferredOutputs::writeNew(const QString& wantedPath, QByteArrayView bytes)
{
    outputs_.emplace_back(wantedPath, bytes.toByteArray());
    return wantedPath;
}

}  // namespace zelm::runs
