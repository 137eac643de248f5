#include "csv_file.h"

#include "csv_table.h"
#include "qt_cipher.h"
#include "text/encoding.h"

namespace zelm::kinds {
namespace {

// Far above any table that fits the character budget, yet a bound on memory.
constexpr qint64 maxCsvBytes = 256 * 1024 * 1024;

// The source encodings, in the order they are tried.
constexpr text::Encoding csvSourceEncodings[] = {text::Encoding::Utf8, text::Encoding::ShiftJis, text::Encoding::Cp932};

// The source as text in the first encoding in which it both decodes and forms
// a table; nullopt when there is none. Only a scan: no table is built.
std::optional<QString> tableText(const QByteArray& bytes)
{
    for (text::Encoding encoding : csvSourceEncodings) {
        auto decoded = text::decodeStrict(bytes, encoding);
        if (decoded && csv::scan(*decoded, csv::EmptyLines::AreRows) == csv::ScanResult::Table)
            return decoded;
    }
    return std::nullopt;
}

}  // namespace

Encrypted CsvFileKind::encrypt(const QString& sourcePath, const QString& outputPath, HandlerContext& context) const
{
    auto bytes = readWholeFile(sourcePath, maxCsvBytes);
    if (!bytes)
        return {EncryptOutcome::Unreadable, {}};
    const auto text = tableText(*bytes);
    if (!text)
        return {EncryptOutcome::Unreadable, {}};

    // Cells are encrypted as they are read, and the first one past the budget
    // ends the file before the rest of the table is looked at.
    csv::RecordWriter out(context.lineEnd, QByteArray(text::utf8Bom));
    cipher::CharBudget aacnt;
    const csv::CellVisitor encryptCells{
        [&](QStringView cell) {
            if (cell.isEmpty()) {
                out.cell(cell);
                return true;
            }
            const auto digits = encryptChecked(cell, context, &aacnt);
            if (!digits)
                return false;
            out.cell(QString::fromLatin1(*digits));
            return true;
        },
        [&] {
            out.endRecord();
            return true;
        },
    };
    if (csv::scan(*text, csv::EmptyLines::AreRows, &encryptCells) == csv::ScanResult::Stopped)
        return {EncryptOutcome::TooManyCharacters, {}};
    context.writer.writeNew(outputPath, out.take());
    return {EncryptOutcome::Written, std::move(*bytes)};
}

Decrypted CsvFileKind::decrypt(const QString& anPath, const QString& outputPath, HandlerContext& context) const
{
    const auto bytes = readWholeFile(anPath, maxCsvBytes);
    if (!bytes)
        return {DecryptOutcome::ReadFailure, QStringLiteral("cannot read it")};
    const auto text = text::decodeStrict(*bytes, text::Encoding::Utf8);
    if (!text)
        return {DecryptOutcome::ReadFailure, QStringLiteral("not UTF-8")};
    if (csv::scan(*text, csv::EmptyLines::Skipped) != csv::ScanResult::Table)
        return {DecryptOutcome::ReadFailure, QStringLiteral("not a table")};

    csv::RecordWriter out(context.lineEnd, QByteArray(text::utf8Bom));
    const csv::CellVisitor decryptCells{
        [&](QStringView cell) {
            out.cell(cell.isEmpty() ? QString() : decryptUnit(cell, context.cipher));
            return true;
        },
        [&] {
            out.endRecord();
            return true;
        },
    };
    csv::scan(*text, csv::EmptyLines::Skipped, &decryptCells);
    context.writer.writeNew(outputPath, out.take());
    return {};
}

}  // namespace zelm::kinds
