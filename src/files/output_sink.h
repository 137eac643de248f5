#pragma once
#include <QByteArray>
#include <QString>

namespace zelm::files {

// Where a handler puts the outputs of one file. The writer names them on disk
// at once (OutputWriter); a run converting files side by side keeps them
// until it names them in the listing's order.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Takes one output under the name wanted for it (the writer may take the
    // next free name beside it); returns the name it got, or will get. A
    // failure is thrown, as the writer's WriteError: it ends the file.
    virtual QString writeNew(const QString& wantedPath, const QByteArray& bytes) = 0;
};

}  // namespace zelm::files
