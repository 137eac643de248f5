/*
 * Turns comma-separated text into a table and a table back into text. Reading is one pass of a
 * small state machine that collects characters into a cell, cells into a row and rows into the
 * table, with a line end outside quotes closing the row. The first row fixes the width: shorter
 * rows are padded with missing cells, and a wider one rejects the whole text. Writing keeps a lone
 * missing cell visible, so that its row is not read back as an empty line.
 */
#include "csv_table.h"

namespace zelm::kinds::csv {
namespace {

enum class State {
    CellStart,   // nothing of the current cell read yet
    Unquoted,    // inside a bare cell (or after a quoted part: the rest is appended as it stands)
    Quoted,      // inside double quotes
    QuoteInside  // a double quote inside quotes: doubled, or the closing one
};

// Quoted or not, an empty cell becomes a missing one, so `""` and nothing between two commas read
// alike. Clearing `text` readies it for the next cell.
Cell finished(QString& text)
{
    Cell cell = text.isEmpty() ? Cell() : Cell(text);
    text.clear();
    return cell;
}

}  // namespace

std::optional<Table> parse(QStringView text, EmptyLines emptyLines)
{
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);
    Table table;
    Row row;
    QString cell;
    State state = State::CellStart;
    bool recordHasCharacters = false;

    auto endRecord = [&]() -> bool {
        if (!recordHasCharacters) {  // an empty line
            if (emptyLines == EmptyLines::Skipped)
                return true;
            row.append(Cell());
        } else {
            row.append(finished(cell));
        }
        // With AreRows a leading empty line fixes the width at 1, so "\na,b" is rejected; with
        // Skipped the same text gives one row of width 2.
        if (table.rows.isEmpty())
            table.width = row.size();
        else if (row.size() > table.width)
            return false;
        while (row.size() < table.width)
            row.append(Cell());
        table.rows.append(std::move(row));
        row = Row();
        recordHasCharacters = false;
        state = State::CellStart;
        return true;
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool lineEnd = c == u'\r' || c == u'\n';
        if (state == State::Quoted) {
            if (c == u'"')
                state = State::QuoteInside;
            else
                cell.append(c);
            continue;
        }
        // `"a""b"` reads as a"b: the second quote of the pair is kept and the cell stays quoted.
        if (state == State::QuoteInside && c == u'"') {
            cell.append(c);
            state = State::Quoted;
            continue;
        }
        if (lineEnd) {
            // CR LF is one line end; taken as two, it would add an empty row under AreRows.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            if (!endRecord())
                return std::nullopt;
            continue;
        }
        recordHasCharacters = true;
        if (c == u',') {
            row.append(finished(cell));
            state = State::CellStart;
        } else if (state == State::CellStart && c == u'"') {
            state = State::Quoted;
        } else {
            cell.append(c);
            state = State::Unquoted;
        }
    }
    if (state == State::Quoted)
        return std::nullopt;
    // A last record without a line end still counts, while a final line end adds no further row.
    if (recordHasCharacters && !endRecord())
        return std::nullopt;
    if (table.rows.isEmpty())
        return std::nullopt;
    return table;
}

QString write(const Table& table, QStringView lineEnd)
{
    QString out;
    for (const Row& row : table.rows) {
        if (row.size() == 1 && !row.front()) {
            out += QStringLiteral("\"\"");
        } else {
            for (qsizetype i = 0; i < row.size(); ++i) {
                if (i > 0)
                    out += u',';
                if (!row[i])
                    continue;
                const QString& value = *row[i];
                const bool quote = value.contains(u',') || value.contains(u'"') || value.contains(u'\r') || value.contains(u'\n');
                if (quote) {
                    QString doubled = value;
                    doubled.replace(QStringLiteral("\""), QStringLiteral("\"\""));
                    out += u'"' + doubled + u'"';
                } else {
                    out += value;
                }
            }
        }
        out += lineEnd;
    }
    return out;
}

}  // namespace zelm::kinds::csv
