#pragma once
#include <QString>

#include <string>

namespace zelm::config {

#ifdef Q_OS_WIN
// A path as the wide Win32 calls take it, in the form that lifts the 260
// character limit ("\\?\C:\…", "\\?\UNC\server\share\…"): the standard
// library of MinGW does not, and lists or opens another file when a path is
// longer (the current folder's entries for a long folder).
std::wstring win32Path(const QString& path);
#endif

}  // namespace zelm::config
