#include "csv_file.h"

#include "csv_table.h"
#include "text/encoding.h"

namespace zelm::kinds {
namespace {

// Far above any table that fits the character budget, yet a bound on memory.
constexpr qint64 maxCsvBytes = 256 * 1024 * 1024;

QByteArray encodedTable(const csv::Table& table, const QString& lineEnd)
{
    return QByteArray(text::utf8Bom) + text::encode(csv::write(table, lineEnd), text::Encoding::Utf8);
}

}  // namespace

EncryptOutcome CsvFileKind::encrypt(const QString& sourcePath, const QString& outputPath, HandlerContext& context) const
{
    const auto bytes = readWholeFile(sourcePath, maxCsvBytes);
    if (!bytes)
        return EncryptOutcome::Unreadable;
    std::optional<csv::Table> table;
    for (text::Encoding encoding : {text::Encoding::Utf8, text::Encoding::ShiftJis, text::Encoding::Cp932}) {
        if (const auto decoded = text::decodeStrict(*bytes, encoding)) {
            table = csv::parse(*decoded, csv::EmptyLines::AreRows);
            if (table)
                break;
        }
    }
    if (!table)
        return EncryptOutcome::Unreadable;

    cipher::CharBudget aacnt;
    for (csv::Row& row : table->rows) {
        for (csv::Cell& cell : row) {
            if (!cell)
                continue;
            const auto digits = encryptChecked(*cell, context.cipher, &aacnt);
            if (!digits)
                return EncryptOutcome::TooManyCharacters;
            cell = QString::fromLatin1(*digits);
        }
    }
    context.writer.writeNew(outputPath, encodedTable(*table, context.lineEnd));
    return EncryptOutcome::Written;
}

void CsvFileKind::decrypt(const QString& anPath, const QString& outputPath, HandlerContext& context) const
{
    auto bytes = readWholeFile(anPath, maxCsvBytes);
    if (!bytes)
        throw ReadFailure("cannot read " + anPath.toStdString());
    const auto decoded = text::decodeStrict(*bytes, text::Encoding::Utf8);
    if (!decoded)
        throw ReadFailure("not UTF-8: " + anPath.toStdString());
    auto table = csv::parse(*decoded, csv::EmptyLines::Skipped);
    if (!table)
        throw ReadFailure("not a table: " + anPath.toStdString());
    for (csv::Row& row : table->rows) {
        for (csv::Cell& cell : row) {
            if (cell)
                cell = cipher::dec::loop(*cell, context.cipher);
        }
    }
    context.writer.writeNew(outputPath, encodedTable(*table, context.lineEnd));
}

}  // namespace zelm::kinds
