#pragma once
// Whole tables over the scanner and the record writer, which never hold one:
// for the tests and the fuzzer that check that what is written reads back.
#include "kinds/csv/csv_table.h"

#include <QStringDecoder>

namespace wholetable {

// A cell is a text or missing (nullopt). Every row of a table has the width
// of its first row.
using Cell = std::optional<QString>;
using Row = QList<Cell>;
struct Table {
    QList<Row> rows;
    qsizetype width = 0;
};

inline std::optional<Table> parse(QStringView text, zelm::kinds::csv::EmptyLines emptyLines)
{
    using namespace zelm::kinds;
    Table table;
    Row row;
    const csv::CellVisitor collect{
        [&](QStringView cell) {
            row.append(cell.isEmpty() ? Cell() : Cell(cell.toString()));
            return true;
        },
        [&] {
            table.width = row.size();
            table.rows.append(std::move(row));
            row = Row();
            return true;
        },
    };
    if (csv::scan(text, emptyLines) != csv::ScanResult::Table)
        return std::nullopt;
    csv::scan(text, emptyLines, &collect);
    return table;
}

inline QString write(const Table& table, QStringView lineEnd)
{
    zelm::kinds::csv::RecordWriter writer(lineEnd);
    for (const Row& row : table.rows) {
        for (const Cell& cell : row)
            writer.cell(cell ? QStringView(*cell) : QStringView());
        writer.endRecord();
    }
    // Decoded keeping a leading U+FEFF: it is a first cell's text here, not a mark.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8(writer.take());
}

}  // namespace wholetable
