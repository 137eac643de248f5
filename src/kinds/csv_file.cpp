#include "csv_file.h"

#include "cipher/block_codec.h"
#include "cipher/cipher_error.h"
#include "csv/csv_table.h"
#include "qt_cipher.h"
#include "text/encoding.h"

#include <algorithm>
#include <exception>
#include <span>
#include <vector>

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

// A cell of the source that holds text, where it stands in the table. Each
// holds at least one character of the budget, so a table keeps at most that
// many of them, whatever its size.
struct TextCell {
    qsizetype record = 0;
    qsizetype column = 0;
    QString text;
};

// The source table as one scan read it, in the first encoding in which it
// both decodes and forms a table: its shape, the cells that hold text (none
// once the budget is exceeded), and what the size of its an table takes from
// them; else why it forms none. A UTF-16 byte-order mark decides the
// encoding alone (the mark is no part of the first cell), and so do NUL
// bytes (see encodingsToTry). Commas, quotes and line ends are the same
// bytes in every other encoding tried (no trail byte of Shift_JIS is one of
// them), so a record too wide, a quote left open or a text of no cells in
// one is so in all: the encoding is the cause only where none decodes.
struct SourceTable {
    csv::TableShape shape;
    std::vector<TextCell> cells;
    bool overBudget = false;           // the cells hold more characters than the budget
    qint64 digits = 0;                 // of the an table: 200 per piece of up to 18 UTF-16 code units
    qint64 recordsWithoutText = 0;     // written as two double quotes when the table is one column wide
    std::optional<Encrypted> refusal;  // set when no encoding gives a table
};

// One scan of a decoded text. Short records are not completed: the scan
// takes the time of the text, whatever the width.
SourceTable scanSource(QStringView text, const files::StopCheck& stop, csv::ScanResult& result)
{
    SourceTable table;
    cipher::CharBudget budget;
    qsizetype record = 0;
    qsizetype column = 0;
    bool recordHasText = false;
    const auto exceeded = [&] {
        table.overBudget = true;
        table.cells = {};  // nothing of the table is encrypted
    };
    const csv::CellVisitor read{
        [&](QStringView cell) {
            const qsizetype at = column++;
            if (cell.isEmpty())
                return true;
            recordHasText = true;
            if (table.overBudget)
                return true;
            if (!budget.take(cipher::codePoints(utf16(cell)))) {
                exceeded();
                return true;
            }
            table.digits += cipher::blockDigits * ((cell.size() + cipher::maxPieceLength - 1) / cipher::maxPieceLength);
            table.cells.push_back({record, at, cell.toString()});
            return true;
        },
        [&] {
            stop();
            table.recordsWithoutText += recordHasText ? 0 : 1;
            recordHasText = false;
            ++record;
            column = 0;
            return true;
        },
        longestCellUnits,
        false,
        [&] {
            ++column;
            recordHasText = true;
            exceeded();
            return true;
        },
    };
    result = csv::scan(text, csv::EmptyLines::AreRows, &read, &table.shape);
    return table;
}

// Why a decoded text forms no table, with the row where it stops being one.
// Rows are counted as a spreadsheet counts them: records, empty lines included.
SourceTable noTable(csv::ScanResult result, const csv::TableShape& shape)
{
    SourceTable none;
    const qsizetype row = shape.records + 1;
    files::Failure why;
    if (result == csv::ScanResult::RowTooWide)
        why = {files::FailureCause::RowTooWide,
               QStringLiteral("%1行目の列が1行目(%2列)より多くなっています").arg(row).arg(shape.width)};
    else if (result == csv::ScanResult::QuoteLeftOpen)
        why = {files::FailureCause::QuoteLeftOpen,
               QStringLiteral("%1行目で始まる引用符(\")が閉じられていません(ファイルの最後まで1つのセルになります)")
                   .arg(row)};
    else  // no record at all: the file holds a byte-order mark and nothing else
        why = {files::FailureCause::Empty, QStringLiteral("バイト順マークのほかに何もありません")};
    none.refusal = Encrypted::refused(EncryptOutcome::Unreadable, std::move(why));
    return none;
}

SourceTable sourceTable(const QByteArray& bytes, std::span<const text::Encoding> encodings,
                        const files::StopCheck& stop)
{
    for (text::Encoding encoding : encodings) {
        stop();
        const auto decoded = text::decodeStrict(bytes, encoding);
        if (!decoded)
            continue;
        csv::ScanResult result = csv::ScanResult::NotTable;
        SourceTable table = scanSource(*decoded, stop, result);
        if (result == csv::ScanResult::Table)
            return table;
        return noTable(result, table.shape);  // the scan's visitor never stops it
    }
    SourceTable none;
    none.refusal = Encrypted::refused(EncryptOutcome::Unreadable);  // the encoding is the cause
    return none;
}

// The bytes of the an table, known before any cell is encrypted: the mark;
// per record its width less one commas and a line end; the cells' digits;
// two double quotes for a record whose only cell is missing. Counted with
// CR LF, the longest line end a platform writes, so that the fu table of an
// an table within the bound is within it too wherever it is decrypted.
qint64 encryptedTableBytes(const SourceTable& table, QStringView lineEnd)
{
    const qint64 lineEndBytes = std::max<qint64>(lineEnd.toUtf8().size(), 2);
    qint64 bytes = markBytes + table.shape.records * (table.shape.width - 1 + lineEndBytes) + table.digits;
    if (table.shape.width == 1)
        bytes += 2 * table.recordsWithoutText;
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
    // One scan reads the table's shape, counts its characters and keeps the
    // cells that hold text: every refusal is made before a cell is encrypted.
    const SourceTable table = sourceTable(*source.bytes, encodings, conversion.stop);
    if (table.refusal)
        return *table.refusal;
    if (table.overBudget)
        return Encrypted::refused(EncryptOutcome::TooManyCharacters);
    // Every record of the an table is as wide as the table, so a wide first
    // row and many short ones make it far larger than its source.
    const qint64 anBytes = encryptedTableBytes(table, conversion.lineEnd);
    if (anBytes > maxCsvBytes)
        return Encrypted::refused(EncryptOutcome::TooManyCharacters,
                                  {files::FailureCause::OutputTooLarge,
                                   QStringLiteral("暗号化した表は %1 バイト(%2列 × %3行)になり、%4 バイトを超えます")
                                       .arg(anBytes)
                                       .arg(table.shape.width)
                                       .arg(table.shape.records)
                                       .arg(maxCsvBytes)});

    // The records are written from the cells kept, each completed to the
    // table's width; the scan counted the characters already.
    csv::RecordWriter out(conversion.lineEnd, QByteArray(text::utf8Bom));
    out.reserve(anBytes);
    auto next = table.cells.begin();
    for (qsizetype record = 0; record < table.shape.records; ++record) {
        conversion.stop();  // a table of millions of empty lines answers a stop as any other
        qsizetype column = 0;
        for (; next != table.cells.end() && next->record == record; ++next) {
            out.missingCells(next->column - column);
            const auto digits = encryptChecked(next->text, conversion, Budget::AlreadyCounted);
            if (!digits)
                return Encrypted::refused(EncryptOutcome::TooManyCharacters);
            out.cell(QString::fromLatin1(*digits));
            column = next->column + 1;
        }
        out.missingCells(table.shape.width - column);
        out.endRecord();
    }
    return Encrypted::written(std::move(*source.bytes), out.take());
}

namespace {

// The cells of an an table decrypted in one scan, as they are read: what
// makes the file no table is found only where it stands, and ends the run
// whatever the cells before it held, so the first cell that does not
// decrypt is kept until the whole text is known to form a table; from it, or
// from the first byte past the bound, only the shape is read on. Every
// record an encryption writes is as wide as the table; a shorter one
// (nullopt) is completed in the fu table, which may then be far larger than
// its an table: such a table's size is known from its shape before anything
// of it is built.
std::optional<Decrypted> decryptedInOneScan(QStringView text, Conversion& conversion)
{
    csv::RecordWriter out(conversion.lineEnd, QByteArray(text::utf8Bom));
    std::exception_ptr cellFailure;
    bool tooLarge = false;
    bool shortRecord = false;
    qsizetype width = -1;  // the first record's, once read
    qsizetype cellsInRecord = 0;
    const csv::CellVisitor decryptCells{
        [&](QStringView cell) {
            conversion.stop();
            ++cellsInRecord;
            if (cellFailure || tooLarge)
                return true;
            try {
                out.cell(cell.isEmpty() ? QString() : decryptUnit(cell, conversion.cipher.get()));
            } catch (const cipher::CipherError&) {
                cellFailure = std::current_exception();
                return true;
            }
            tooLarge = out.size() > maxCsvBytes;
            return true;
        },
        [&] {
            if (width < 0)
                width = cellsInRecord;
            shortRecord = cellsInRecord < width;
            if (!shortRecord && !cellFailure && !tooLarge) {
                out.endRecord();
                tooLarge = out.size() > maxCsvBytes;
            }
            cellsInRecord = 0;
            return !shortRecord;
        },
        0,
        false,
    };
    csv::TableShape shape;
    const csv::ScanResult result = csv::scan(text, csv::EmptyLines::Skipped, &decryptCells, &shape);
    if (shortRecord)
        return std::nullopt;
    if (result != csv::ScanResult::Table)
        return Decrypted::notItsKind(QStringLiteral("表の形になっていません"));
    // As a table with short records: too large by its records alone before any cell fails.
    if (separatorBytes(shape, conversion.lineEnd) > maxCsvBytes)
        return fuTableTooLarge();
    if (cellFailure)
        std::rethrow_exception(cellFailure);
    if (tooLarge)
        return fuTableTooLarge();
    return Decrypted::written(out.take());
}

// An an table with short records: its shape first, then its cells.
Decrypted decryptedShapeFirst(QStringView text, Conversion& conversion)
{
    csv::TableShape shape;
    if (csv::scan(text, csv::EmptyLines::Skipped, nullptr, &shape) != csv::ScanResult::Table)
        return Decrypted::notItsKind(QStringLiteral("表の形になっていません"));
    if (separatorBytes(shape, conversion.lineEnd) > maxCsvBytes)
        return fuTableTooLarge();

    csv::RecordWriter out(conversion.lineEnd, QByteArray(text::utf8Bom));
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
    if (csv::scan(text, csv::EmptyLines::Skipped, &decryptCells) == csv::ScanResult::Stopped)
        return fuTableTooLarge();
    return Decrypted::written(out.take());
}

}  // namespace

Decrypted CsvFileKind::decryptBytes(files::SourceBytes source, Conversion& conversion) const
{
    if (!source.bytes)
        return Decrypted::unreadable(source);
    const auto text = text::decodeStrict(*source.bytes, text::Encoding::Utf8);
    if (!text)
        return Decrypted::notItsKind(QStringLiteral("UTF-8 ではありません"));
    source.bytes.reset();  // only the text is read from here on
    if (auto decrypted = decryptedInOneScan(*text, conversion))
        return std::move(*decrypted);
    return decryptedShapeFirst(*text, conversion);
}

}  // namespace zelm::kinds
