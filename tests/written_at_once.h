#pragma once
// An output written whole at once through a writer, as a run writes a group
// of one file: staged, made durable, then named. For tests of the writer.
#include "files/output_writer.h"

#include <QScopeGuard>

// The name the output got; a failure is thrown as the handler would meet it
// (NameTooLong for a name no file may have, else WriteError).
inline QString writeAtOnce(zelm::files::OutputWriter& writer, const QString& wantedPath, const QByteArray& bytes)
{
    using zelm::files::Failure;
    using zelm::files::OutputWriter;
    const auto release = qScopeGuard([&writer] { writer.releaseClaims(); });
    const auto raise = [](const Failure& failure) {
        if (failure.cause == zelm::files::FailureCause::NameTooLong)
            throw zelm::files::NameTooLong(failure.detail.toStdString());
        throw zelm::files::WriteError(failure.detail.toStdString(), failure.cause);
    };
    const auto staged = writer.stage(zelm::files::PathParts::of(wantedPath), bytes);
    if (!staged)
        raise(staged.failure());
    if (const auto failure = writer.makeDurable({staged->temporary})) {
        OutputWriter::discard(*staged);
        raise(*failure);
    }
    const auto placed = writer.place(*staged);
    if (!placed)
        raise(placed.failure());
    return *placed;
}
