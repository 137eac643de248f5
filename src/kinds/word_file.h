#pragma once
#include "file_kind.h"

namespace zelm::kinds {

// Word documents: the text of every non-empty body paragraph is one unit; the
// outputs are new documents holding one plain paragraph per body paragraph.
class WordFileKind final : public FileKind {
public:
    QString suffix() const override { return QStringLiteral(".docx"); }
    QString typeName() const override { return QStringLiteral("Wordファイル"); }

    ReadLimits sourceLimits() const override;
    ReadLimits anLimits() const override;

protected:
    Encrypted encryptBytes(files::SourceBytes source, Conversion& conversion) const override;
    Decrypted decryptBytes(files::SourceBytes an, Conversion& conversion) const override;
};

}  // namespace zelm::kinds
