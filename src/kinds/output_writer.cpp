#include "output_writer.h"

#include "runs/output_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace zelm::kinds {

QString OutputWriter::candidateName(const QString& wantedPath, int attempt)
{
    if (attempt <= 1)
        return wantedPath;
    const auto parts = runs::PathParts::of(wantedPath);
    return parts.folder + u'/' + parts.stem + QStringLiteral(" (%1)").arg(attempt) + parts.suffix;
}

qint64 OutputWriter::writeChunk(QIODevice& device, const char* data, qint64 size)
{
    return device.write(data, size);
}

void OutputWriter::writeAll(QIODevice& device, const char* data, qint64 size)
{
    while (size > 0) {
        const qint64 written = writeChunk(device, data, size);
        if (written <= 0)
            throw WriteError("writing failed: " + device.errorString().toStdString());
        data += written;
        size -= written;
    }
}

QString OutputWriter::writeWith(const QString& wantedPath, const std::function<void(QIODevice&)>& fill)
{
    const QString folder = runs::PathParts::of(wantedPath).folder;
    // A dot name: the runs never list it, so a temporary file is never taken for a source.
    QTemporaryFile temporary(folder + QStringLiteral("/.zelm-XXXXXX.tmp"));
    if (!temporary.open())
        throw WriteError("cannot create a file in " + folder.toStdString() + ": " + temporary.errorString().toStdString());
    fill(temporary);
    if (!temporary.flush())
        throw WriteError("writing failed: " + temporary.errorString().toStdString());
    temporary.close();
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString candidate = candidateName(wantedPath, attempt);
        if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
            continue;
        // The rename refuses to replace a file that appeared meanwhile; then the next name is tried.
        if (temporary.rename(candidate)) {
            temporary.setAutoRemove(false);
            return candidate;
        }
        if (!QFileInfo::exists(candidate))
            throw WriteError("cannot create " + candidate.toStdString() + ": " + temporary.errorString().toStdString());
    }
    throw WriteError("no free name for " + wantedPath.toStdString());
}

QString OutputWriter::writeNew(const QString& wantedPath, const QByteArray& bytes)
{
    return writeWith(wantedPath, [&](QIODevice& device) { writeAll(device, bytes.constData(), bytes.size()); });
}

QString OutputWriter::copyNew(const QString& sourcePath, const QString& wantedPath)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        throw WriteError("cannot open " + sourcePath.toStdString() + " to copy it: " + source.errorString().toStdString());
    return writeWith(wantedPath, [&](QIODevice& device) {
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 got = source.read(buffer.data(), buffer.size());
            if (got < 0)
                throw WriteError("cannot read " + sourcePath.toStdString() + ": " + source.errorString().toStdString());
            if (got == 0)
                break;
            writeAll(device, buffer.constData(), got);
        }
    });
}

}  // namespace zelm::kinds
