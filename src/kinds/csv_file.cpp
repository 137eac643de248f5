#include "csv_file.h"

#include "csv/csv_table.h"
#include "qt_cipher.h"
#include "text/encoding.h"

#include <span>

namespace zelm::kinds {
namespace {

// Far above any table that fits the character budget (8000 characters of
// cells; the rest can only be separators), and the bound on what a table
// costs in memory: its bytes, its text and its output, a few times this.
constexpr qint64 maxCsvBytes = 32 * 1024 * 1024;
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

// A source past the bound: too many characters when it starts as text
// (nothing that large fits the budget), else no text. Only its start is read.
Encrypted refusalOfLargeTable(const QString& path)
{
    const auto prefix = files::readSourcePrefix(path, tooLargePrefixBytes);
    if (!prefix)
        return Encrypted::refused(EncryptOutcome::Unreadable);
    if (text::encodingsToTry(*prefix, csvSourceEncodings).empty())
        return Encrypted::notText();
    return Encrypted::refused(EncryptOutcome::TooManyCharacters);
}

}  // namespace

Encrypted CsvFileKind::encryptFile(const QString& sourcePath, const QString& outputPath, HandlerContext& context) const
{
    files::SourceBytes source = files::readSource(sourcePath, maxCsvBytes, context.reading());
    if (source.tooLarge())
        return refusalOfLargeTable(sourcePath);
    if (!source.bytes)
        return Encrypted::unreadable(source);
    if (source.bytes->isEmpty())
        return Encrypted::refused(EncryptOutcome::Unreadable,
                                  {files::FailureCause::Empty, QStringLiteral("空のファイルです")});
    const auto encodings = text::encodingsToTry(*source.bytes, csvSourceEncodings);
    if (encodings.empty())
        return Encrypted::notText();
    SourceTable table = sourceTable(*source.bytes, encodings, context.stop);
    if (table.refusal)
        return std::move(*table.refusal);
    const QString& text = table.text;

    // Cells are encrypted as they are read, and the first one past the budget
    // ends the file before the rest of the table is looked at.
    csv::RecordWriter out(context.handling.lineEnd, QByteArray(text::utf8Bom));
    cipher::CharBudget budget;
    const csv::CellVisitor encryptCells{
        [&](QStringView cell) {
            if (cell.isEmpty()) {
                context.stop();  // a table of millions of empty cells answers a stop as any other
                out.cell(cell);
                return true;
            }
            const auto digits = encryptChecked(cell, context, &budget);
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
    context.outputs.writeNew(outputPath, out.take());
    return Encrypted::written(std::move(*source.bytes));
}

Decrypted CsvFileKind::decryptFile(const QString& anPath, const QString& outputPath, HandlerContext& context) const
{
    const files::SourceBytes source = files::readSource(anPath, maxCsvBytes, context.reading());
    const auto& bytes = source.bytes;
    if (!bytes)
        return Decrypted::unreadable(source);
    const auto text = text::decodeStrict(*bytes, text::Encoding::Utf8);
    if (!text)
        return Decrypted::notItsKind(QStringLiteral("UTF-8 ではありません"));
    if (csv::scan(*text, csv::EmptyLines::Skipped) != csv::ScanResult::Table)
        return Decrypted::notItsKind(QStringLiteral("表の形になっていません"));

    csv::RecordWriter out(context.handling.lineEnd, QByteArray(text::utf8Bom));
    const csv::CellVisitor decryptCells{
        [&](QStringView cell) {
            context.stop();
            out.cell(cell.isEmpty() ? QString() : decryptUnit(cell, context.cipher));
            return true;
        },
        [&] {
            out.endRecord();
            return true;
        },
    };
    csv::scan(*text, csv::EmptyLines::Skipped, &decryptCells);
    context.outputs.writeNew(outputPath, out.take());
    return {};
}

}  // namespace zelm::kinds
