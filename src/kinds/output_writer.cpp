#include "output_writer.h"

#include "path_parts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

namespace zelm::kinds {
namespace {

const QString temporaryPrefix = QStringLiteral(".zelm-");
// Beside a temporary file while the name it will take is reserved.
const QString reservationNoteSuffix = QStringLiteral(".name");
// Longer than any pause in writing one output: the data is in memory and goes
// out in one piece, and the rename follows at once.
constexpr qint64 staleAfterSeconds = 120;

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdU16String());
}

QString temporaryNameIn(const QString& folder)
{
    return folder + u'/' + temporaryPrefix + QString::number(QRandomGenerator::global()->generate64(), 36) +
           QStringLiteral(".tmp");
}

bool nameTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

QString OutputWriter::candidateName(const QString& wantedPath, int attempt)
{
    if (attempt <= 1)
        return wantedPath;
    const auto parts = PathParts::of(wantedPath);
    return parts.folder + u'/' + parts.stem + QStringLiteral(" (%1)").arg(attempt) + parts.suffix;
}

OutputWriter::Placement OutputWriter::renameNoReplace(const QString& from, const QString& to)
{
    try {
        return config::placeNoReplace(from, to);
    } catch (const std::runtime_error& error) {
        throw WriteError(error.what());
    }
}

// For file systems without any way to refuse an existing name atomically:
// the name is first created empty and exclusively, which fails if it exists,
// and the temporary file is then renamed over that file of our own. A note
// beside the temporary file names the reservation until the rename is done,
// so that a run killed in between leaves nothing the next run cannot tell
// from an output: it removes an empty reservation that a stale note names.
OutputWriter::Placement OutputWriter::reserveAndRename(const QString& from, const QString& to)
{
    const QString note = from + reservationNoteSuffix;
    {
        QFile noteFile(note);
        // The name alone: the reservation is always beside the note.
        if (!noteFile.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            noteFile.write(PathParts::of(to).fileName().toUtf8()) < 0 || !noteFile.flush())
            throw WriteError(config::failureText("create", note, noteFile.errorString()));
    }
    QFile reservation(to);
    if (!reservation.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        QFile::remove(note);
        if (nameTaken(to))
            return Placement::NameTaken;
        throw WriteError(config::failureText("create", to, reservation.errorString()));
    }
    reservation.close();
    std::error_code error;
    std::filesystem::rename(nativePath(from), nativePath(to), error);
    if (error) {
        // The note stays while the empty reservation does: the next run removes both.
        if (QFile::remove(to) || !QFileInfo::exists(to))
            QFile::remove(note);
        throw WriteError(config::failureText("name the output", to, QString::fromStdString(error.message())));
    }
    QFile::remove(note);
    return Placement::Placed;
}

bool OutputWriter::nameFits(const QString& fileName)
{
#ifdef Q_OS_WIN
    return fileName.size() <= 255;
#else
    return QFile::encodeName(fileName).size() <= 255;
#endif
}

namespace {

void refuseLongName(const QString& path)
{
    if (!OutputWriter::nameFits(PathParts::of(path).fileName()))
        throw NameTooLong(config::failureText("create", path, QStringLiteral("the file name is too long")));
}

}  // namespace

QString OutputWriter::writeNew(const QString& wantedPath, const QByteArray& bytes)
{
    refuseLongName(wantedPath);
    // A dot name: the runs never list it, so a temporary file is never taken for a source.
    const QString temporary = temporaryNameIn(PathParts::of(wantedPath).folder);
    try {
        save(temporary, bytes);  // synced before it is renamed
    } catch (const config::SaveError& error) {
        throw WriteError(error.what());
    }
    return place({temporary, wantedPath});
}

OutputWriter::Staged OutputWriter::stage(const QString& wantedPath, QByteArrayView bytes)
{
    refuseLongName(wantedPath);
    const QString temporary = temporaryNameIn(PathParts::of(wantedPath).folder);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw WriteError(config::failureText("create", temporary, file.errorString()));
    try {
        writeAll(file, temporary, bytes);
        if (!file.flush())
            throw config::SaveError(config::failureText("write", temporary, file.errorString()));
    } catch (const config::SaveError& error) {
        file.close();
        QFile::remove(temporary);
        throw WriteError(error.what());
    }
    file.close();
    return {temporary, wantedPath};
}

void OutputWriter::discard(const Staged& staged)
{
    QFile::remove(staged.temporary);
}

QString OutputWriter::place(const Staged& staged)
{
    const QString& wantedPath = staged.wantedPath;
    const QString& temporary = staged.temporary;
    try {
        for (int attempt = 1; attempt < 10000; ++attempt) {
            const QString candidate = candidateName(wantedPath, attempt);
            if (nameTaken(candidate))
                continue;
            refuseLongName(candidate);
            Placement placement = renameNoReplace(temporary, candidate);
            if (placement == Placement::NoReplaceUnsupported)
                placement = reserveAndRename(temporary, candidate);
            if (placement == Placement::Placed)
                return candidate;
            // Taken since we looked: another run got there first; try the next name.
        }
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    QFile::remove(temporary);
    throw WriteError("cannot name the output " + wantedPath.toStdString() + ": no free name");
}

void OutputWriter::removeStaleTemporaries(const QString& folder, const QDateTime& now)
{
    const QDir dir(folder);
    // Matched by hand, not by a name filter: QDir's filters are regular
    // expressions, whose per-thread state must not be left in a worker thread.
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.startsWith(temporaryPrefix) || !name.contains(QStringLiteral(".tmp")))
            continue;
        if (entry.isSymLink() || !entry.isFile())
            continue;
        if (entry.lastModified().secsTo(now) <= staleAfterSeconds)
            continue;
        if (name.endsWith(reservationNoteSuffix)) {
            // The run died between reserving a name and giving it the output:
            // the reservation, if still empty, goes too. Only a name in this
            // same folder is ever touched.
            QFile note(entry.filePath());
            if (note.size() < 4096 && note.open(QIODevice::ReadOnly)) {
                const QString reservedName = QString::fromUtf8(note.readAll());
                note.close();
                const QFileInfo reserved(dir.filePath(reservedName));
                if (!reservedName.isEmpty() && !reservedName.contains(u'/') && reserved.isFile() &&
                    !reserved.isSymLink() && reserved.size() == 0)
                    QFile::remove(reserved.filePath());
            }
        }
        QFile::remove(entry.filePath());
    }
}

}  // namespace zelm::kinds
