#pragma once
#include "files/output_sink.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace zelm::runs {

// The outputs of one file, converted perhaps beside other files of its run,
// kept in memory until the run writes them in the listing's order: so their
// names (" (2)" included) are what a run of one file after another gives.
// Nothing reaches the disk here (stageOutputs() writes them).
class DeferredOutputs final : public files::OutputSink {
public:
    // Keeps the bytes (shared with the caller's array, not copied); the name
    // is decided when the run writes them. Never fails.
    QString writeNew(const QString& wantedPath, const QByteArray& bytes) override;
    // The kept outputs, each its wanted path and bytes, in the order made.
    const std::vector<std::pair<QString, QByteArray>>& outputs() const { return outputs_; }
    // The bytes they hold.
    qint64 bytes() const;
    // Lets go of the bytes, once they are staged.
    void clear() { outputs_.clear(); }

private:
    std::vector<std::pair<QString, QByteArray>> outputs_;
};

}  // namespace zelm::runs
