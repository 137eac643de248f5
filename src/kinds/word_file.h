#pragma once
#include "file_kind.h"

namespace zelm::kinds {

// Word documents: the text of every non-empty body paragraph is one unit; the
// outputs are new documents holding one plain paragraph per body paragraph.
class WordFileKind final : public FileKind {
public:
    QString suffix() const override { return QStringLiteral(".docx"); }
    QString typeName() const override { return QStringLiteral("Wordファイル"); }

protected:
    Encrypted encryptFile(const QString& sourcePath, const QString& outputPath, HandlerContext& context) const override;
    Decrypted decryptFile(const QString& anPath, const QString& outputPath, HandlerContext& context) const override;
};

}  // namespace zelm::kinds
