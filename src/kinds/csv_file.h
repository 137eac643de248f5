#pragma once
#include "file_kind.h"

namespace zelm::kinds {

// The most bytes a CSV file may have in either direction: a source read, an
// an table written or read, a fu table written. One bound for all four, so
// that every an table an encryption writes is one its decryption reads. Far
// above any table that fits the character budget (8000 characters of cells;
// the rest can only be separators), and the bound on what a table costs in
// memory: its bytes, its text and its output, a few times this.
inline constexpr qint64 maxCsvBytes = 32 * 1024 * 1024;

// Comma-separated tables: every non-missing cell is one unit. Both outputs are
// UTF-8 with a byte-order mark and the platform's line end after every record.
class CsvFileKind final : public FileKind {
public:
    QString suffix() const override { return QStringLiteral(".csv"); }
    QString typeName() const override { return QStringLiteral("CSVファイル"); }

    ReadLimits sourceLimits() const override;
    ReadLimits anLimits() const override;

protected:
    Encrypted encryptBytes(files::SourceBytes source, Conversion& conversion) const override;
    Decrypted decryptBytes(files::SourceBytes an, Conversion& conversion) const override;
};

}  // namespace zelm::kinds
