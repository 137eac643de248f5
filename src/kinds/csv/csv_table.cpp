#include "csv_table.h"

#include <QStringDecoder>

namespace zelm::kinds::csv {
namespace {

enum class State {
    CellStart,   // nothing of the current cell read yet
    Unquoted,    // inside a bare cell (or after a quoted part: the rest is appended as it stands)
    Quoted,      // inside double quotes
    QuoteInside  // a double quote inside quotes: doubled, or the closing one
};

// One pass over the text. Holds the current cell only.
class Scanner {
public:
    Scanner(EmptyLines emptyLines, const CellVisitor* visitor) : emptyLines_(emptyLines), visitor_(visitor) {}

    ScanResult run(QStringView text)
    {
        if (text.startsWith(QChar(0xFEFF)))
            text = text.mid(1);
        text_ = text;
        const char16_t* units = text.utf16();
        const qsizetype size = text.size();
        for (qsizetype i = 0; i < size; ++i) {
            const QChar c = text[i];
            if (state_ == State::Quoted) {
                if (c == u'"') {
                    state_ = State::QuoteInside;
                } else {
                    // The rest of the quoted stretch at once.
                    qsizetype end = i + 1;
                    while (end < size && units[end] != u'"')
                        ++end;
                    take(i, end);
                    i = end - 1;
                }
                continue;
            }
            if ((state_ == State::CellStart || state_ == State::Unquoted) && !isSpecial(units[i])) {
                // A stretch of ordinary characters (a whole cell of digits, say) at once.
                qsizetype end = i + 1;
                while (end < size && !isSpecial(units[end]))
                    ++end;
                recordHasCharacters_ = true;
                take(i, end);
                state_ = State::Unquoted;
                i = end - 1;
                continue;
            }
            if (state_ == State::QuoteInside && c == u'"') {
                take(i, i + 1);
                state_ = State::Quoted;
                continue;
            }
            if (c == u'\r' || c == u'\n') {
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    ++i;
                if (const auto ended = endRecord(); ended != ScanResult::Table)
                    return ended;
                continue;
            }
            recordHasCharacters_ = true;
            if (c == u',') {
                if (!endCell())
                    return ScanResult::Stopped;
                state_ = State::CellStart;
            } else if (state_ == State::CellStart && c == u'"') {
                state_ = State::Quoted;
            } else {
                take(i, i + 1);
                state_ = State::Unquoted;
            }
        }
        if (state_ == State::Quoted)
            return ScanResult::QuoteLeftOpen;
        if (recordHasCharacters_) {
            if (const auto ended = endRecord(); ended != ScanResult::Table)
                return ended;
        }
        return records_ == 0 ? ScanResult::NotTable : ScanResult::Table;
    }

    TableShape shape() const { return {width_, records_}; }

private:
    // Characters that may change the state: everything else is cell text.
    static bool isSpecial(char16_t c) { return c == u',' || c == u'"' || c == u'\r' || c == u'\n'; }

    // The characters from `from` up to `to` belong to the current cell. A
    // cell is a view of the text while its characters lie side by side; only
    // one that skips a quote is copied, a piece at a time.
    void take(qsizetype from, qsizetype to)
    {
        if (!visitor_)
            return;
        if (pieceEnd_ != from) {
            copyPiece();
            pieceStart_ = from;
        }
        pieceEnd_ = to;
    }

    void copyPiece()
    {
        if (pieceEnd_ > pieceStart_ && !tooLong_) {
            cell_.append(text_.sliced(pieceStart_, pieceEnd_ - pieceStart_));
            tooLong_ = visitor_->longestCell > 0 && cell_.size() > visitor_->longestCell;
        }
        pieceStart_ = pieceEnd_ = -1;
    }

    bool visitCell(QStringView text)
    {
        ++cellsInRecord_;
        if (records_ > 0 && cellsInRecord_ > width_)
            return true;  // the record is too wide; endRecord says so
        return !visitor_ || visitor_->cell(text);
    }

    bool visitTooLongCell()
    {
        ++cellsInRecord_;
        if (records_ > 0 && cellsInRecord_ > width_)
            return true;  // the record is too wide; endRecord says so
        return visitor_->tooLongCell();
    }

    bool endCell()
    {
        QStringView cell;
        if (visitor_) {
            if (cell_.isEmpty() && pieceEnd_ > pieceStart_) {
                cell = text_.sliced(pieceStart_, pieceEnd_ - pieceStart_);
                pieceStart_ = pieceEnd_ = -1;
            } else {
                copyPiece();
                cell = cell_;
            }
            if (tooLong_ || (visitor_->longestCell > 0 && cell.size() > visitor_->longestCell)) {
                cell_.truncate(0);
                tooLong_ = false;
                return visitor_->tooLongCell && visitTooLongCell();
            }
        }
        const bool go = visitCell(cell);
        if (!cell_.isEmpty())
            cell_.truncate(0);  // keeps the buffer for the next cell
        tooLong_ = false;
        return go;
    }

    ScanResult endRecord()
    {
        state_ = State::CellStart;
        if (!recordHasCharacters_ && emptyLines_ == EmptyLines::Skipped)
            return ScanResult::Table;
        if (!endCell())  // an empty line is one missing cell
            return ScanResult::Stopped;
        if (records_ == 0)
            width_ = cellsInRecord_;
        else if (cellsInRecord_ > width_)
            return ScanResult::RowTooWide;
        // Completing a short record is for a visitor only: a scan alone
        // takes no time in the width it would be completed to.
        while (visitor_ && visitor_->completeShortRecords && cellsInRecord_ < width_) {
            if (!visitCell(QStringView()))
                return ScanResult::Stopped;
        }
        ++records_;
        cellsInRecord_ = 0;
        recordHasCharacters_ = false;
        if (visitor_ && !visitor_->recordEnd())
            return ScanResult::Stopped;
        return ScanResult::Table;
    }

    EmptyLines emptyLines_;
    const CellVisitor* visitor_;
    QStringView text_;
    QString cell_;               // a cell that had to be copied
    qsizetype pieceStart_ = -1;  // the current piece of the cell in text_
    qsizetype pieceEnd_ = -1;
    bool tooLong_ = false;
    State state_ = State::CellStart;
    bool recordHasCharacters_ = false;
    qsizetype cellsInRecord_ = 0;
    qsizetype width_ = 0;
    qsizetype records_ = 0;
};

}  // namespace

ScanResult scan(QStringView text, EmptyLines emptyLines, const CellVisitor* visitor, TableShape* shape)
{
    Scanner scanner(emptyLines, visitor);
    const ScanResult result = scanner.run(text);
    if (shape)
        *shape = scanner.shape();
    return result;
}

void RecordWriter::cell(QStringView text)
{
    if (cellsInRecord_++ > 0)
        ++commas_;
    if (text.isEmpty())
        return;
    writeCommas();
    recordHasText_ = true;
    const bool quote = text.contains(u',') || text.contains(u'"') || text.contains(u'\r') || text.contains(u'\n');
    if (!quote) {
        out_ += text.toUtf8();
        return;
    }
    out_ += '"';
    out_ += text.toString().replace(QStringLiteral("\""), QStringLiteral("\"\"")).toUtf8();
    out_ += '"';
}

void RecordWriter::missingCells(qsizetype count)
{
    if (count <= 0)
        return;
    commas_ += cellsInRecord_ > 0 ? count : count - 1;
    cellsInRecord_ += count;
}

void RecordWriter::endRecord()
{
    writeCommas();
    if (cellsInRecord_ == 1 && !recordHasText_)
        out_ += "\"\"";
    out_ += lineEnd_;
    cellsInRecord_ = 0;
    recordHasText_ = false;
}

void RecordWriter::writeCommas()
{
    if (commas_ > 0)
        out_.append(commas_, ',');
    commas_ = 0;
}

}  // namespace zelm::kinds::csv
