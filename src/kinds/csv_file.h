#pragma once
#include "file_kind.h"

namespace zelm::kinds {

// Comma-separated tables: every non-missing cell is one unit. Both outputs are
// UTF-8 with a byte-order mark and the platform's line end after every record.
class CsvFileKind final : public FileKind {
public:
    QString suffix() const override { return QStringLiteral(".csv"); }
    QString typeName() const override { return QStringLiteral("CSVファイル"); }

protected:
    Encrypted encryptFile(const QString& sourcePath, const QString& outputPath, HandlerContext& context) const override;
    Decrypted decryptFile(const QString& anPath, const QString& outputPath, HandlerContext& context) const override;
};

}  // namespace zelm::kinds
