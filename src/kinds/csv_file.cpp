#include "csv_file.h"

#include "cipher/block_codec.h"
#include "csv/csv_table.h"
#include "qt_cipher.h"
#include "text/encoding.h"

#include <algorithm>
#include <span>

namespace zelm::kinds {
namespace {

// The UTF-8 byte-order mark that both outputs begin with.
constexpr qint64 markBytes = sizeof(text::utf8Bom) - 1;
// How much of a larger file is read to tell text from other bytes.
constexpr qint64 tooLargePrefixBytes = 64 * 1024;

// The source encodings, in the order they are tried.
constexpr text::Encoding csvSourceEncodings[] = {text::Encoding::Utf8, text::Encoding::ShiftJis, text::Encoding::Cp932};

// A cell longer than this many UTF-16 code units holds more than the budget
// of characters, so the scan gives up on it before copying it anywhere.
constexpr qsizetype longestCellUnits = 2 * static_cast<qsizetype>(cipher::characterLimit);

// The source as text in the first encoding in which it both decodes and
// forms a table, with the table's shape; else why it forms none. Only a scan:
// no table is built. A UTF-16 byte-order mark decides the encoding alone (the
// mark is no part of the first cell), and so do NUL bytes (see
// encodingsToTry). Commas, quotes and line ends are the same bytes in every
// other encoding tried, so a record too wide in one is too wide in all.
struct SourceTable {
    QString text;
    csv::TableShape shape;
    std::optional<Encrypted> refusal;  // set when no encoding gives a table
};

SourceTable sourceTable(const QByteArray& bytes, std::span<const text::Encoding> encodings,
                        const files::StopCheck& stop)
{
    std::optional<csv::TableShape> tooWide;  // the shape read up to the wide record
    for (text::Encoding encoding : encodings) {
        stop();
        auto decoded = text::decodeStrict(bytes, encoding);
        if (!decoded)
            continue;
        csv::TableShape shape;
        const csv::ScanResult result = csv::scan(*decoded, csv::EmptyLines::AreRows, nullptr, &shape);
        if (result == csv::ScanResult::Table)
            return {std::move(*decoded), shape, std::nullopt};
        if (result == csv::ScanResult::RowTooWide && !tooWide)
            tooWide = shape;
    }
    if (!tooWide)
        return {{}, {}, Encrypted::refused(EncryptOutcome::Unreadable)};  // the encoding is the cause
    // Rows counted as a spreadsheet counts them: records, empty lines included.
    const QString why =
        QStringLiteral("%1行目の列が1行目(%2列)より多くなっています").arg(tooWide->records + 1).arg(tooWide->width);
    return {{}, {}, Encrypted::refused(EncryptOutcome::Unreadable, {files::FailureCause::RowTooWide, why})};
}

// The bytes of the an table of a text, known before any cell is encrypted:
// the mark; per record its width less one commas and a line end; for each
// cell that holds text 200 digits per piece of up to 18 UTF-16 code units;
// two double quotes for a record whose only cell is missing. Counted with
// CR LF, the longest line end a platform writes, so that the fu table of an
// an table within the bound is within it too wherever it is decrypted.
// Nullopt when the cells hold more characters than the budget.
std::optional<qint64> encryptedTableBytes(QStringView text, const csv::TableShape& shape, QStringView lineEnd,
                                          const files::StopCheck& stop)
{
    cipher::CharBudget budget;
    qint64 digits = 0;
    qint64 recordsWithoutText = 0;
    bool recordHasText = false;
    // Short records are not completed: this pass takes the time of the text.
    const csv::CellVisitor measure{
        [&](QStringView cell) {
            if (cell.isEmpty())
                return true;
            recordHasText = true;
            if (!budget.take(cipher::codePoints(utf16(cell))))
                return false;
            digits += cipher::blockDigits * ((cell.size() + cipher::maxPieceLength - 1) / cipher::maxPieceLength);
            return true;
        },
        [&] {
            stop();
            recordsWithoutText += recordHasText ? 0 : 1;
            recordHasText = false;
            return true;
        },
        longestCellUnits,
        false,
    };
    if (csv::scan(text, csv::EmptyLines::AreRows, &measure) != csv::ScanResult::Table)
        return std::nullopt;
    const qint64 lineEndBytes = std::max<qint64>(lineEnd.toUtf8().size(), 2);
    qint64 bytes = markBytes + shape.records * (shape.width - 1 + lineEndBytes) + digits;
    if (shape.width == 1)
        bytes += 2 * recordsWithoutText;
    return bytes;
}

// The bytes of a table's records that its cells do not hold: what its fu
// table has at least, known before any cell is decrypted.
qint64 separatorBytes(const csv::TableShape& shape, QStringView lineEnd)
{
    return markBytes + shape.records * (shape.width - 1 + lineEnd.toUtf8().size());
}

Decrypted fuTableTooLarge()
{
    return Decrypted::failed(
        {files::FailureCause::TooLarge,
         QStringLiteral("復号化した表が %1 バイトを超えます(1行目より短い行も1行目と同じ列数になります)")
             .arg(maxCsvBytes)});
}

// A source past the bound: too many characters when it starts as text
// (nothing that large fits the budget), else no text. Only its start was read.
Encrypted refusalOfLargeTable(const std::optional<QByteArray>& prefix)
{
    if (!prefix)
        return Encrypted::refused(EncryptOutcome::Unreadable);
    if (text::encodingsToTry(*prefix, csvSourceEncodings).empty())
        return Encrypted::notText();
    return Encrypted::refused(EncryptOutcome::TooManyCharacters);
}

}  // namespace

ReadLimits CsvFileKind::sourceLimits() const
{
    return {.maxBytes = maxCsvBytes, .prefixBytes = tooLargePrefixBytes};
}

ReadLimits CsvFileKind::anLimits() const
{
    return {.maxBytes = maxCsvBytes};
}

Encrypted CsvFileKind::encryptBytes(files::SourceBytes source, Conversion& conversion) const
{
    if (source.tooLarge())
        return refusalOfLargeTable(source.prefix);
    if (!source.bytes)
        return Encrypted::unreadable(source);
    if (source.bytes->isEmpty())
        return Encrypted::refused(EncryptOutcome::Unreadable,
                                  {files::FailureCause::Empty, QStringLiteral("空のファイルです")});
    const auto encodings = text::encodingsToTry(*source.bytes, csvSourceEncodings);
    if (encodings.empty())
        return Encrypted::notText();
    SourceTable table = sourceTable(*source.bytes, encodings, conversion.stop);
    if (table.refusal)
        return std::move(*table.refusal);
    const QString& text = table.text;
    // Every record of the an table is as wide as the table, so a wide first
    // row and many short ones make it far larger than its source: its size
    // is checked before any cell is encrypted.
    const auto anBytes = encryptedTableBytes(text, table.shape, conversion.handling.lineEnd, conversion.stop);
    if (!anBytes)
        return Encrypted::refused(EncryptOutcome::TooManyCharacters);
    if (*anBytes > maxCsvBytes)
        return Encrypted::refused(EncryptOutcome::TooManyCharacters,
                                  {files::FailureCause::OutputTooLarge,
                                   QStringLiteral("暗号化した表は %1 バイト(%2列 × %3行)になり、%4 バイトを超えます")
                                       .arg(*anBytes)
                                       .arg(table.shape.width)
                                       .arg(table.shape.records)
                                       .arg(maxCsvBytes)});

    // Cells are encrypted as they are read, and the first one past the budget
    // ends the file before the rest of the table is looked at.
    csv::RecordWriter out(conversion.handling.lineEnd, QByteArray(text::utf8Bom));
    out.reserve(*anBytes);
    const csv::CellVisitor encryptCells{
        [&](QStringView cell) {
            if (cell.isEmpty()) {
                conversion.stop();  // a table of millions of empty cells answers a stop as any other
                out.cell(cell);
                return true;
            }
            const auto digits = encryptChecked(cell, conversion);
            if (!digits)
                return false;
            out.cell(QString::fromLatin1(*digits));
            return true;
        },
        [&] {
            out.endRecord();
            return true;
        },
        longestCellUnits,
    };
    if (csv::scan(text, csv::EmptyLines::AreRows, &encryptCells) == csv::ScanResult::Stopped)
        return Encrypted::refused(EncryptOutcome::TooManyCharacters);
    return Encrypted::written(std::move(*source.bytes), out.take());
}

Decrypted CsvFileKind::decryptBytes(files::SourceBytes source, Conversion& conversion) const
{
    if (!source.bytes)
        return Decrypted::unreadable(source);
    const auto text = text::decodeStrict(*source.bytes, text::Encoding::Utf8);
    if (!text)
        return Decrypted::notItsKind(QStringLiteral("UTF-8 ではありません"));
    source.bytes.reset();  // only the text is read from here on
    csv::TableShape shape;
    if (csv::scan(*text, csv::EmptyLines::Skipped, nullptr, &shape) != csv::ScanResult::Table)
        return Decrypted::notItsKind(QStringLiteral("表の形になっていません"));
    // The fu table's records are as wide as the table too: an an table that
    // no encryption wrote may hold short records that make it far larger.
    if (separatorBytes(shape, conversion.handling.lineEnd) > maxCsvBytes)
        return fuTableTooLarge();

    csv::RecordWriter out(conversion.handling.lineEnd, QByteArray(text::utf8Bom));
    const csv::CellVisitor decryptCells{
        [&](QStringView cell) {
            conversion.stop();
            out.cell(cell.isEmpty() ? QString() : decryptUnit(cell, conversion.cipher.get()));
            return out.size() <= maxCsvBytes;
        },
        [&] {
            out.endRecord();
            return out.size() <= maxCsvBytes;
        },
    };
    if (csv::scan(*text, csv::EmptyLines::Skipped, &decryptCells) == csv::ScanResult::Stopped)
        return fuTableTooLarge();
    return Decrypted::written(out.take());
}

}  // namespace zelm::kinds
