#pragma once
// A .docx package opened for reading, once its directory has been looked at
// for what would make it slow to open or read one way here and another way
// in Word.
#include "zip_handles.h"

#include <QByteArray>

namespace zelm::kinds::word {

// The package opened; it reads from `package`'s bytes, which must outlive
// it. Throws NotWordPackage for bytes that are no zip package and for a
// package whose entries name one part twice (two entries of one name, or an
// entry that a Unicode path field names otherwise than its name does), and
// DocxError for one that declares more entries than any Word document has.
Archive openPackage(const QByteArray& package);

}  // namespace zelm::kinds::word
