#include "output_writer.h"

#include "config/native_path.h"
#include "config/windows_api.h"
#include "listed_file.h"
#include "path_parts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelm::files {
namespace {

// Gives `from` the name `to`, replacing the empty file that reserved it.
void renameReplacing(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    if (!MoveFileExW(config::win32Path(from).c_str(), config::win32Path(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw WriteError(config::failureText("name the output", to, config::win32ErrorText(GetLastError())));
#else
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), error);
    if (error)
        throw WriteError(config::failureText("name the output", to, QString::fromStdString(error.message())));
#endif
}

#ifdef Q_OS_WIN
// Gives `from` the name `to` unless `to` exists, and shows it (no longer a
// hidden temporary file), both through one handle: on a file server one open,
// where a move and a change of attributes by name would take one each.
config::Placement renameAndShow(const QString& from, const QString& to)
{
    const HANDLE handle =
        CreateFileW(config::win32Path(from).c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        throw WriteError(config::failureText("name the output", to, config::win32ErrorText(GetLastError())));
    const std::wstring target = config::win32Path(to);
    // The structure ends in the name; its one character of room holds the NUL.
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t), 0);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), rename->FileName);
    if (!SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
        const DWORD error = GetLastError();
        CloseHandle(handle);
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
            return config::Placement::NameTaken;
        if (error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION)
            return config::Placement::NoReplaceUnsupported;
        throw WriteError(config::failureText("name the output", to, config::win32ErrorText(error)));
    }
    // Times of 0 are left as they are.
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_HIDDEN)) {
        FILE_BASIC_INFO shown{};
        shown.FileAttributes = basic.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN);
        if (shown.FileAttributes == 0)
            shown.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(handle, FileBasicInfo, &shown, sizeof shown);
    }
    CloseHandle(handle);
    return config::Placement::Placed;
}
#endif

// Clears a file's group bits through its open handle (its mode as created,
// the umask's work included, otherwise kept).
void clearGroupBits(QFile& file)
{
#ifdef Q_OS_WIN
    Q_UNUSED(file);
#else
    struct stat status {};
    if (::fstat(file.handle(), &status) != 0 ||
        ::fchmod(file.handle(), status.st_mode & 0777 & ~static_cast<mode_t>(S_IRWXG)) != 0)
        throw WriteError(config::failureText("create", file.fileName(), QString::fromLocal8Bit(std::strerror(errno))));
#endif
}

#ifndef Q_OS_WIN
// Narrows a new file's mode through its open handle where the file system
// gave it more readers or writers than `most` (a share's create mask): to
// `most`, execute bits too. The file's own answer to its create tells, so
// looking costs no trip. An execute bit alone (Samba shows the DOS archive
// attribute as the owner's) lets no one read, and is left as it is.
void narrowToMost(QFile& file, QFileDevice::Permissions most)
{
    struct stat status {};
    if (::fstat(file.handle(), &status) != 0)
        throw WriteError(config::failureText("create", file.fileName(), QString::fromLocal8Bit(std::strerror(errno))));
    constexpr mode_t readOrWrite = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;
    const auto bitOf = [](QFileDevice::Permissions wanted, QFileDevice::Permission permission, mode_t bit) {
        return wanted.testFlag(permission) ? bit : mode_t{0};
    };
    const mode_t allowed = bitOf(most, QFileDevice::ReadOwner, S_IRUSR) |
                           bitOf(most, QFileDevice::WriteOwner, S_IWUSR) | bitOf(most, QFileDevice::ExeOwner, S_IXUSR) |
                           bitOf(most, QFileDevice::ReadGroup, S_IRGRP) |
                           bitOf(most, QFileDevice::WriteGroup, S_IWGRP) | bitOf(most, QFileDevice::ExeGroup, S_IXGRP) |
                           bitOf(most, QFileDevice::ReadOther, S_IROTH) |
                           bitOf(most, QFileDevice::WriteOther, S_IWOTH) | bitOf(most, QFileDevice::ExeOther, S_IXOTH);
    const mode_t mode = status.st_mode & 0777;
    if ((mode & ~allowed & readOrWrite) == 0)
        return;
    if (::fchmod(file.handle(), mode & allowed) != 0)
        throw WriteError(config::failureText("create", file.fileName(), QString::fromLocal8Bit(std::strerror(errno))));
}
#endif

bool nameTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

OutputWriter::OutputWriter(std::shared_ptr<config::FileSaver> saver) : saver_(std::move(saver)) {}

PathParts OutputWriter::candidateName(const PathParts& wanted, int attempt)
{
    if (attempt <= 1)
        return wanted;
    return {
        .folder = wanted.folder, .stem = wanted.stem + QStringLiteral(" (%1)").arg(attempt), .suffix = wanted.suffix};
}

void OutputWriter::renameOntoReservation(const QString& from, const QString& to)
{
    renameReplacing(from, to);
}

bool OutputWriter::createStaged(QFile& file, QFileDevice::Permissions mode)
{
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, mode);
}

OutputWriter::Placement OutputWriter::renameNoReplace(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    return renameAndShow(from, to);
#else
    try {
        return config::placeNoReplace(from, to);
    } catch (const config::SaveError& error) {
        throw WriteError(error.what());
    }
#endif
}

// For file systems without any way to refuse an existing name atomically:
// the name is first created empty and exclusively, which fails if it exists,
// and the temporary file is then renamed over that file of our own. A note
// beside the temporary files names the reservation until the rename is done
// (the group's note, or one of its own), so that a run killed in between
// leaves nothing the next run cannot tell from an output: it removes an
// empty reservation that a stale note names. An output without content never
// counts on the group's note, which stays until the whole group is named.
OutputWriter::Placement OutputWriter::reserveAndRename(const Staged& staged, const PathParts& parts)
{
    const QString to = parts.path();
    const QString fileName = parts.fileName();
    GroupNote* group = staged.size > 0 ? groupNoteNaming(parts.folder, fileName) : nullptr;
    // Another output of the group is being given this name on another thread
    // (two files that want one name): it is taken, and stays in the note.
    if (group && !startReserving(*group, fileName))
        return Placement::NameTaken;
    const auto reserved = qScopeGuard([&] {
        if (group)
            stopReserving(*group, fileName);
    });
    const QString note = group ? QString() : staged.temporary + reservationNoteSuffix;
    if (!group)
        writeNote(note, {fileName}, false);
    QFile reservation(to);
    if (!reservation.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const bool taken = nameTaken(to);
        if (!group)
            QFile::remove(note);
        else if (taken)
            forgetTakenName(*group, fileName);
        if (taken)
            return Placement::NameTaken;
        throw WriteError(config::failureText("create", to, reservation.errorString()));
    }
    reservation.close();
    try {
        renameOntoReservation(staged.temporary, to);
    } catch (const WriteError&) {
        // The note stays while the empty reservation does: the next run removes both.
        const bool reservationGone = QFile::remove(to) || !QFileInfo::exists(to);
        if (!group && reservationGone)
            QFile::remove(note);
        if (group && !reservationGone) {
            const std::lock_guard lock(namingState_);
            group->keep = true;
        }
        throw;
    }
    if (!group)
        QFile::remove(note);
    return Placement::Placed;
}

// The name alone, one per line: the reservations are always beside the note.
// A note that could not be written whole (a full disk) goes at once, not left
// empty or cut short; one that replaced the group's earlier note stays, since
// that note's names may still be pending.
void OutputWriter::writeNote(const QString& note, const QStringList& names, bool replacing)
{
    QFile noteFile(note);
    const QIODevice::OpenMode mode =
        replacing ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::WriteOnly | QIODevice::NewOnly;
    if (!noteFile.open(mode))
        throw WriteError(config::failureText("create", note, noteFile.errorString()));
    try {
        saver_->writeAll(noteFile, note, names.join(u'\n').toUtf8());
        if (!noteFile.flush())
            throw config::SaveError(config::failureText("write", note, noteFile.errorString()));
    } catch (const config::SaveError& error) {
        noteFile.close();
        if (!replacing)
            QFile::remove(note);
        throw WriteError(error.what());
    }
}

bool OutputWriter::startReserving(GroupNote& group, const QString& fileName)
{
    const std::lock_guard lock(namingState_);
    if (group.reserving.contains(fileName))
        return false;
    group.reserving.insert(fileName);
    return true;
}

void OutputWriter::stopReserving(GroupNote& group, const QString& fileName)
{
    const std::lock_guard lock(namingState_);
    group.reserving.remove(fileName);
}

// Someone else's file has the name: the group's note no longer names it.
// Rewritten under the lock, so that two such rewrites never cross; the other
// names of the group stay in the note meanwhile.
void OutputWriter::forgetTakenName(GroupNote& group, const QString& fileName)
{
    const std::lock_guard lock(namingState_);
    group.names.removeAll(fileName);
    try {
        writeNote(group.path, group.names, true);
    } catch (const WriteError&) {
        // Unless a reservation of ours was left behind, none is pending: the
        // note can go, and the group's later names get notes of their own.
        if (!group.keep && QFile::remove(group.path))
            group.names.clear();
        else
            group.keep = true;
    }
}

void OutputWriter::expect(const Staged& staged)
{
    if (staged.size <= 0)
        return;
    const PathParts& parts = staged.wanted;
    const std::lock_guard lock(namingState_);
    GroupNote& group = groupNotes_[parts.folder];
    if (!group.names.contains(parts.fileName()))
        group.names.append(parts.fileName());
}

// The first output of the group in a folder writes the note under the lock:
// the folder's other outputs wait for it, since none may reserve its name
// before a note names it.
OutputWriter::GroupNote* OutputWriter::groupNoteNaming(const QString& folder, const QString& fileName)
{
    const std::lock_guard lock(namingState_);
    const auto found = groupNotes_.find(folder);
    if (found == groupNotes_.end() || !found->names.contains(fileName))
        return nullptr;
    GroupNote& group = *found;
    if (!group.path.isEmpty())
        return &group;
    // A group too long for one note names its first choices only.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < group.names.size(); ++i) {
        bytes += group.names[i].toUtf8().size() + 1;
        if (bytes > maxReservationNoteBytes) {
            group.names.resize(i);
            break;
        }
    }
    if (!group.names.contains(fileName))
        return nullptr;
    const QString path = newTemporary(folder) + reservationNoteSuffix;
    try {
        writeNote(path, group.names, false);
    } catch (const WriteError&) {
        group.names.clear();  // each name then tries a note of its own, and fails as that says
        return nullptr;
    }
    group.path = path;
    return &group;
}

void OutputWriter::endGroup()
{
    const std::lock_guard lock(namingState_);
    for (const GroupNote& group : std::as_const(groupNotes_)) {
        if (!group.path.isEmpty() && !group.keep)
            QFile::remove(group.path);
    }
    groupNotes_.clear();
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

void refuseLongName(const PathParts& path)
{
    if (!OutputWriter::nameFits(path.fileName()))
        throw NameTooLong(config::failureText("create", path.path(), QStringLiteral("ファイル名が長すぎます")));
}

}  // namespace

Result<OutputWriter::Staged> OutputWriter::stage(const PathParts& wanted, QByteArrayView bytes,
                                                 const SourcePermissions& source, const BeforeBytes& beforeBytes)
{
    try {
        return stageOrThrow(wanted, bytes, source, beforeBytes);
    } catch (const WriteError& error) {
        return error.failure();
    }
}

Result<QString> OutputWriter::place(const Staged& staged)
{
    try {
        return placeOrThrow(staged);
    } catch (const WriteError& error) {
        return error.failure();
    }
}

std::optional<Failure> OutputWriter::makeDurable(const QStringList& temporaries)
{
#ifdef Q_OS_WIN
    // Each was flushed through its own handle when it was staged (Windows
    // has no sync of a whole folder): opening each again by its name would
    // be two more trips to a file server per file.
    Q_UNUSED(temporaries);
#else
    // A folder's file system is synced through the owner file the run holds
    // there: on a file server, opening a staged file for it would be three
    // trips per group. The files of a folder where that cannot be are synced
    // as the configuration's files are.
    QStringList rest;
    QSet<QString> synced;
    for (const QString& temporary : temporaries) {
        const QString folder = PathParts::of(temporary).folder;
        if (synced.contains(folder))
            continue;
        if (temporaries_.syncFileSystemOf(folder))
            synced.insert(folder);
        else
            rest.append(temporary);
    }
    try {
        if (!rest.isEmpty())
            config::makeDurable(rest);
    } catch (const config::SaveError& error) {
        return Failure{FailureCause::Other, QString::fromStdString(error.what())};
    }
#endif
    return std::nullopt;
}

bool OutputWriter::giveGroup(QFile& staged, quint32 group)
{
#ifdef Q_OS_WIN
    Q_UNUSED(staged);
    Q_UNUSED(group);
    return false;  // no POSIX groups: the folder's rights hold
#else
    return ::fchown(staged.handle(), static_cast<uid_t>(-1), static_cast<gid_t>(group)) == 0;
#endif
}

std::optional<QFileDevice::Permissions> OutputWriter::takeSourcesGroup(QFile& staged, const QString& folder,
                                                                       const SourcePermissions& source)
{
    // Where the folder gives new files the source's group already (the usual
    // case, and a share's every file), no call at all.
    if (!source.group || temporaries_.newFileGroup(folder) == source.group)
        return source.mode;
    if (giveGroup(staged, *source.group))
        return source.mode;
    // The folder's group is not the source's: none of it may read or write
    // through the group's bits. Cleared through the handle, before any byte.
    clearGroupBits(staged);
    constexpr QFileDevice::Permissions groupBits =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup;
    constexpr QFileDevice::Permissions ownerAndOthers = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                        QFileDevice::WriteOther | QFileDevice::ExeOther;
    return (source.mode ? *source.mode : ownerAndOthers | groupBits) & ~groupBits;
}

OutputWriter::Staged OutputWriter::stageOrThrow(const PathParts& wanted, QByteArrayView bytes,
                                                const SourcePermissions& source, const BeforeBytes& beforeBytes)
{
    refuseLongName(wanted);
    const QString& folder = wanted.folder;
    const QString temporary = newTemporary(folder);
    QFile file(temporary);
    // Created with its final permissions, in the same call: a new file's
    // under the user's umask, never more than the source's, so that a ge
    // copy of a private source is never readable by others, even for a moment.
    constexpr QFileDevice::Permissions newFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (!createStaged(file, source.mode ? (newFile & *source.mode) : newFile))
        throw WriteError(config::failureText("create", temporary, file.errorString()));
    Staged staged{temporary, wanted, bytes.size(), source.mode, temporaries_.heldFolder(folder)};
    try {
        staged.most = takeSourcesGroup(file, folder, source);
#ifndef Q_OS_WIN
        // Before any byte, and so for good: a rename that refuses an existing
        // name is not looked after.
        if (staged.most)
            narrowToMost(file, *staged.most);
#endif
    } catch (const WriteError&) {
        file.close();
        discard(staged);
        throw;
    }
#ifdef Q_OS_WIN
    // Hidden while it is a temporary file, as dot files are elsewhere (its
    // name is cleared in place()); its rights are its folder's. Set through
    // the open handle: no second trip to a file server by its name.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
    FILE_BASIC_INFO basic{};
    if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        basic.FileAttributes |= FILE_ATTRIBUTE_HIDDEN;
        SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    }
#endif
    // A failed write or flush leaves no temporary file behind.
    const auto failed = [&](const std::string& why) {
        file.close();
        discard(staged);
        return WriteError(why);
    };
    if (beforeBytes)
        beforeBytes();
    try {
        saver_->writeAll(file, temporary, bytes);
    } catch (const config::SaveError& error) {
        throw failed(error.what());
    }
    if (!file.flush())
        throw failed(config::failureText("write", temporary, file.errorString()));
#ifdef Q_OS_WIN
    if (!FlushFileBuffers(handle))
        throw failed(config::failureText("sync", temporary, QStringLiteral("ディスクがデータを受け付けませんでした")));
#endif
    file.close();
    return staged;
}

QString OutputWriter::newTemporary(const QString& folder)
{
    const std::lock_guard lock(temporaryNames_);
    return temporaries_.newTemporaryIn(folder);
}

OutputWriter::FolderClaim OutputWriter::claimFolder(const QString& folder)
{
    if (std::optional<QString> why = temporaries_.claimFolder(folder))
        return {.unwritable = std::move(why)};
    return {.clockOffsetMs = QDateTime::currentDateTimeUtc().msecsTo(temporaries_.fileSystemNow(folder))};
}

bool OutputWriter::reservesNames()
{
    const std::lock_guard lock(namingState_);
    return !foldersWithoutNoReplace_.isEmpty();
}

bool OutputWriter::hasNoNoReplace(const QString& folder)
{
    const std::lock_guard lock(namingState_);
    return foldersWithoutNoReplace_.contains(folder);
}

OutputWriter::Placement OutputWriter::placeUnlessTooLong(const Staged& staged, const PathParts& candidate,
                                                         bool& ontoReservation)
{
    const QString& temporary = staged.temporary;
    try {
        // A folder found without a no-replace rename is not asked again.
        const QString& folder = candidate.folder;
        ontoReservation = hasNoNoReplace(folder);
        if (ontoReservation)
            return reserveAndRename(staged, candidate);
        const Placement placement = renameNoReplace(temporary, candidate.path());
        if (placement != Placement::NoReplaceUnsupported)
            return placement;
        {
            const std::lock_guard lock(namingState_);
            foldersWithoutNoReplace_.insert(folder);
        }
        ontoReservation = true;
        return reserveAndRename(staged, candidate);
    } catch (const WriteError& error) {
        // A file server may keep names in 255 bytes of UTF-8 where this
        // system allows 255 UTF-16 units, and refuse a longer one as a file
        // it cannot find: with the staged file still there, that is the name.
        const bool tooLongForAServer = candidate.fileName().toUtf8().size() > 255;
        if (error.cause() == FailureCause::Other && tooLongForAServer && QFileInfo::exists(temporary))
            throw NameTooLong(
                config::failureText("name the output", candidate.path(),
                                    QStringLiteral("ファイル名が長すぎます(ファイルサーバーが受け付けません)")));
        throw;
    }
}

void OutputWriter::checkPlaced(const QString& path, const Staged& staged)
{
    const qint64 size = staged.size;
    // One look: asked first whether it is a link, the file system's answer
    // for a file that is not one serves every question after it.
    const QFileInfo placed(path);
    const bool link = placed.isSymLink();
    if (!link && placed.isFile() && placed.size() == size) {
#ifdef Q_OS_WIN
        // The output is a file like any other, no longer a hidden temporary
        // one: a rename onto a reservation keeps the temporary's mark.
        if (placed.isHidden()) {
            const std::wstring native = config::win32Path(path);
            const DWORD attributes = GetFileAttributesW(native.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES)
                SetFileAttributesW(native.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
        }
#else
        // A file server may give a file the mode its share decides (Samba's
        // create mask) whatever it was created with: narrowed again where the
        // server lets us, when it would let more people read or write the
        // output than the source. An execute bit alone (Samba shows the DOS
        // archive attribute as the owner's) is left as it is: it lets no one
        // read, and narrowing it would be one more trip per file. What the
        // share's settings force stays as they say.
        constexpr QFileDevice::Permissions readOrWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                         QFileDevice::ReadOther | QFileDevice::WriteOther;
        if (staged.most) {
            const std::optional<QFileDevice::Permissions> mode = modeOf(placed);
            if (mode && (*mode & ~*staged.most & readOrWrite))
                QFile::setPermissions(path, *mode & *staged.most);
        }
#endif
        return;
    }
    // An empty file under the name is the reservation the output never reached.
    if (!link && placed.isFile() && placed.size() == 0 && size > 0)
        QFile::remove(path);
    throw WriteError(config::failureText(
        "name the output", path,
        placed.exists()
            ? QStringLiteral("名前を付けた後の大きさが %1 バイトです(%2 バイトのはず)").arg(placed.size()).arg(size)
            : QStringLiteral("名前を付けた後、ファイルがありません")));
}

void OutputWriter::discard(const Staged& staged)
{
    // Through the folder as the run holds it: gone even when the folder was
    // renamed meanwhile (a temporary file of a decryption holds plain text).
    if (staged.folder)
        staged.folder->remove(PathParts::of(staged.temporary).fileName());
    else
        QFile::remove(staged.temporary);
}

QString OutputWriter::placeOrThrow(const Staged& staged)
{
    try {
        for (int attempt = 1; attempt < 10000; ++attempt) {
            // No look before: the rename refuses a name that is taken, and says so.
            const PathParts candidate = candidateName(staged.wanted, attempt);
            refuseLongName(candidate);
            bool ontoReservation = false;
            const Placement placement = placeUnlessTooLong(staged, candidate, ontoReservation);
            if (placement == Placement::Placed) {
                // A rename that refuses an existing name is its own proof:
                // it either gave the staged file the name or failed. A rename
                // onto a reservation replaces a file, and a file server may
                // report one that did not happen: that output is looked at.
                const QString placed = candidate.path();
                if (ontoReservation)
                    checkPlaced(placed, staged);
                return placed;
            }
            // Taken since we looked: another run got there first; try the next name.
        }
    } catch (...) {
        discard(staged);
        throw;
    }
    discard(staged);
    throw WriteError(
        config::failureText("name the output", staged.wanted.path(), QStringLiteral("空いている名前がありません")));
}

}  // namespace zelm::files
