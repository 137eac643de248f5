#include "output_writer.h"

#include "path_parts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_WIN
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace zelm::kinds {
namespace {

const QString temporaryPrefix = QStringLiteral(".zelm-");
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
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the move refuses an existing target.
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return Placement::Placed;
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return Placement::NameTaken;
    if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
        return Placement::NoReplaceUnsupported;
    throw WriteError(config::failureText("name the output", to, QString::fromStdString(std::system_category().message(static_cast<int>(error)))));
#else
    // A hard link never replaces its target; the temporary name then goes.
    std::error_code error;
    std::filesystem::create_hard_link(nativePath(from), nativePath(to), error);
    if (!error) {
        std::filesystem::remove(nativePath(from), error);
        return Placement::Placed;
    }
    if (error == std::errc::file_exists)
        return Placement::NameTaken;
    if (error == std::errc::operation_not_permitted || error == std::errc::operation_not_supported ||
        error == std::errc::function_not_supported || error == std::errc::too_many_links)
        return Placement::NoReplaceUnsupported;
    throw WriteError(config::failureText("name the output", to, QString::fromStdString(error.message())));
#endif
}

// For file systems without a rename that refuses an existing target: the
// name is first created exclusively, which fails if it exists, and the
// temporary file is then renamed over that empty file of our own.
OutputWriter::Placement OutputWriter::reserveAndRename(const QString& from, const QString& to)
{
    QFile reservation(to);
    if (!reservation.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (nameTaken(to))
            return Placement::NameTaken;
        throw WriteError(config::failureText("create", to, reservation.errorString()));
    }
    reservation.close();
    std::error_code error;
    std::filesystem::rename(nativePath(from), nativePath(to), error);
    if (error) {
        QFile::remove(to);
        throw WriteError(config::failureText("name the output", to, QString::fromStdString(error.message())));
    }
    return Placement::Placed;
}

QString OutputWriter::writeNew(const QString& wantedPath, QByteArrayView bytes)
{
    const QString folder = PathParts::of(wantedPath).folder;
    // A dot name: the runs never list it, so a temporary file is never taken for a source.
    const QString temporary = temporaryNameIn(folder);
    try {
        save(temporary, bytes);
    } catch (const config::SaveError& error) {
        throw WriteError(error.what());
    }
    try {
        for (int attempt = 1; attempt < 10000; ++attempt) {
            const QString candidate = candidateName(wantedPath, attempt);
            if (nameTaken(candidate))
                continue;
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
    const auto entries = dir.entryInfoList({temporaryPrefix + QStringLiteral("*.tmp*")},
                                           QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || !entry.isFile())
            continue;
        if (entry.lastModified().secsTo(now) > staleAfterSeconds)
            QFile::remove(entry.filePath());
    }
}

}  // namespace zelm::kinds
