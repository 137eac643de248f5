#pragma once
#include <QString>

namespace zelm::files {

// A folder as a run holds it while it writes there: the run's files in it
// are removed through it, so that none stays behind when the folder is
// renamed during the run (a decryption's temporary files hold plain text).
// POSIX: through the folder's open descriptor. Windows refuses to rename a
// folder in which a file is held open, as the owner file is: there, by its
// path.
class HeldFolder {
public:
    explicit HeldFolder(const QString& path);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    // Removes the entry `name` (a plain file name); true when it is gone.
    bool remove(const QString& name) const;

private:
    QString path_;
    int fd_ = -1;  // POSIX: the folder, opened once
};

}  // namespace zelm::files
