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

// Windows' own text for an error code, in the system's language (the
// standard library's is in the ANSI code page, which a QString cannot take
// as UTF-8).
QString win32ErrorText(unsigned long error);
#endif

}  // namespace zelm::config
