#pragma once
#include <QString>

namespace zelm::files {

// A path cut into its folder, stem and suffix, once: an output's name is
// made of its source's parts and handed on as parts, never joined and cut
// again. The suffix is the last dot and what follows it; a name whose only
// dot is its first character has none. Paths are cut only at the platform's
// separators: "/" everywhere, and "\" on Windows only (elsewhere it is an
// ordinary character of a name).
struct PathParts {
    QString folder;  // empty for a bare name
    QString stem;
    QString suffix;

    static PathParts of(const QString& path);
    QString fileName() const { return stem + suffix; }
    // The parts joined again: folder, "/", file name; the file name alone without a folder.
    QString path() const { return folder.isEmpty() ? fileName() : folder + u'/' + fileName(); }
};

}  // namespace zelm::files
