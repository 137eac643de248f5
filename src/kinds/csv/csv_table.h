#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zelm::kinds::csv {

enum class EmptyLines {
    AreRows,
    Skipped
};

// Receives the cells of comma-separated text one at a time, so that no table
// is ever held whole. `cell` gets each cell of a record in order, the missing
// cells that complete a short record included (an empty view for a missing
// cell) unless `completeShortRecords` is false; `recordEnd` follows the
// record's last cell. Either may return false to stop the scan. A cell longer
// than `longestCell` UTF-16 code units (when set) is never copied whole:
// `tooLongCell` is called in its place, or, where it is not set, the scan
// stops before the cell is visited.
struct CellVisitor {
    std::function<bool(QStringView cell)> cell;
    std::function<bool()> recordEnd;
    qsizetype longestCell = 0;
    bool completeShortRecords = true;
    std::function<bool()> tooLongCell = {};
};

enum class ScanResult {
    Table,          // the whole text forms a table
    NotTable,       // no rows at all
    QuoteLeftOpen,  // a quoted cell still open at the end of the text
    RowTooWide,     // a record with more cells than the first
    Stopped,        // the visitor stopped it
};

// The shape of a table, as far as a scan read it: the cells of its first
// record, and how many records it read whole (for RowTooWide, those before
// the wide one; for QuoteLeftOpen, those before the record where the quote
// opened).
struct TableShape {
    qsizetype width = 0;
    qsizetype records = 0;
};

// Reads comma-separated text (RFC 4180 quoting, no header). A leading U+FEFF
// is skipped. A record wider than the first is found only at its end, after
// its cells were visited: scan once without a visitor to know that the text
// forms a table before acting on its cells. Without a visitor, a scan takes
// time in the text's length, whatever the width its short records would be
// completed to.
ScanResult scan(QStringView text, EmptyLines emptyLines, const CellVisitor* visitor = nullptr,
                TableShape* shape = nullptr);

// Writes records as UTF-8: cells separated by commas, each record ended by
// `lineEnd`, missing cells as nothing (two double quotes when a record's only
// cell is missing), a cell quoted only when it holds a comma, a double quote,
// CR or LF.
class RecordWriter {
public:
    explicit RecordWriter(QStringView lineEnd, QByteArray start = QByteArray())
        : lineEnd_(lineEnd.toUtf8()), out_(std::move(start))
    {}
    void cell(QStringView text);  // empty: missing
    void missingCells(qsizetype count);
    void endRecord();
    qsizetype size() const { return out_.size() + commas_; }
    void reserve(qsizetype bytes) { out_.reserve(bytes); }
    QByteArray take()
    {
        writeCommas();
        return std::move(out_);
    }

private:
    void writeCommas();

    QByteArray lineEnd_;
    QByteArray out_;
    qsizetype commas_ = 0;  // the commas after the record's last text, written at once with the next
    qsizetype cellsInRecord_ = 0;
    bool recordHasText_ = false;
};

}  // namespace zelm::kinds::csv
