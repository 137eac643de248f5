#include "deferred_outputs.h"

namespace zelm::runs {

QString DeferredOutputs::writeNew(const QString& wantedPath, const QByteArray& bytes)
{
    outputs_.emplace_back(wantedPath, bytes);  // shared, not copied
    return wantedPath;
}

}  // namespace zelm::runs
