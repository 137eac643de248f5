#pragma once
#include "files/path_parts.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zelm::runs {

using files::PathParts;

// The local time as "%Y-%m-%d_%H-%M-%S" (19 characters).
QString timeStamp(const QDateTime& localTime);

// The outputs' names, each in the folder of the file it comes from: an
// "an_" + stem + "_" + stamp + the kind's suffix, a ge the same with the
// source's own suffix, a fu "fu_" + the an file's inner stem + "_" + stamp +
// the kind's suffix.
PathParts anName(const PathParts& source, const QString& stamp, const QString& suffix);
PathParts geName(const PathParts& source, const QString& stamp);
PathParts fuName(const PathParts& an, const QString& innerStem, const QString& stamp, const QString& suffix);

// The inner stem of an encrypted file's stem (the part between "an_" and the
// first following "_dddd-dd", digits of any script, at least one character,
// line breaks included), or nullopt when the stem does not carry the name
// pattern.
std::optional<QString> innerStem(const QString& stem);

// A stem as the writer numbers it to take a free name ("an_a_T (2)"): the
// stem without its " (n)", and n; 1 for a stem without one.
struct FreeNameNumber {
    QString stem;
    quint64 number = 1;
};
FreeNameNumber freeNameNumberOf(const QString& stem);

// Where a stem ends in "_" and a time stamp ("_2023-11-05_14-07-09", ASCII
// digits), as the runs write it; nullopt when it does not.
std::optional<qsizetype> trailingTimeStamp(const QString& stem);

// Whether a stem marks its file as already encrypted: it begins with "an_",
// or with "an_" in another letter case and carries the name pattern (an an
// file whose name was upper-cased). Both runs take this one rule: the
// encryption refuses such a file, the decryption lists it.
bool isEncryptedStem(const QString& stem);
// The same rule for a stem whose inner stem was read already (`innerStem`).
bool isEncryptedStem(const QString& stem, const std::optional<QString>& innerStem);

}  // namespace zelm::runs
