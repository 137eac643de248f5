#pragma once
#include <QDateTime>
#include <QString>

#include <optional>

namespace zelm::files {

// Two looks at a folder, each through a file made there and removed at once
// (".zelm-<x>.clock": a sweep on any PC leaves such a file to its maker for
// minutes, and removes one a killed look left only once it is old).

// Why no output can be written in `folder` (read-only, no permission), by
// creating and removing a file there; nullopt when one can. A run's claim
// of a folder (RunTemporaries::claimFolder()) proves the same in passing and
// says the same reason; this is the look for a folder that is not claimed.
std::optional<QString> whyNotWritable(const QString& folder);

// The file system's time now in `folder` (a file server's clock may not be
// this PC's), from a file written there for it; this PC's clock when
// nothing can be written there.
QDateTime fileSystemNowIn(const QString& folder);

}  // namespace zelm::files
