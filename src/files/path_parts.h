#pragma once
#include <QString>

namespace zelm::files {

// A path cut into its folder, stem and suffix. The suffix is the last dot and
// what follows it; a name whose only dot is its first character has none.
// Paths are cut only at the platform's separators: "/" everywhere, and "\"
// on Windows only (elsewhere it is an ordinary character of a name).
struct PathParts {
    QString folder;
    QString stem;
    QString suffix;

    static PathParts of(const QString& path);
    QString fileName() const { return stem + suffix; }
};

}  // namespace zelm::files
