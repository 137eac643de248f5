/*
 * Appends each output to a list in call order and returns the wanted path, which may not be the
 * final name.
 */
#include "deferred_outputs.h"

namespace zelm::runs {

QString DeferredOutputs::writeNew(const QString& wantedPath, const QByteArray& bytes)
{
    outputs_.emplace_back(wantedPath, bytes);  // shared, not copied
    return wantedPath;
}

qint64 DeferredOutputs::bytes() const
{
    qint64 total = 0;
    for (const auto& output : outputs_)
        total += output.second.size();
    return total;
}

}  // namespace zelm::runs
