#pragma once
#include <QList>
#include <QString>
#include <optional>

namespace zelm::kinds::csv {

// A cell is a text or missing (nullopt). Every row of a table has the width
// of its first row.
using Cell = std::optional<QString>;
using Row = QList<Cell>;
struct Table {
    QList<Row> rows;
    qsizetype width = 0;
};

enum class EmptyLines { AreRows, Skipped };

// Reads comma-separated text (RFC 4180 quoting, no header). nullopt when the
// text forms no table: no rows at all, a row wider than the first, or a
// quoted cell left open at the end. A leading U+FEFF is skipped.
std::optional<Table> parse(QStringView text, EmptyLines emptyLines);

// Writes a table: cells separated by commas, each record ended by `lineEnd`,
// missing cells as nothing (two double quotes when a record's only cell is
// missing), a cell quoted only when it holds a comma, a double quote, CR or LF.
QString write(const Table& table, QStringView lineEnd);

}  // namespace zelm::kinds::csv
