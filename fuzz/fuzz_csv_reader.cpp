// Any bytes: decoded in each source encoding, read as a table; a table read
// must write out and read back as the same table, and a scan without a
// visitor must report its width and number of records, and a quote it
// reports left open must be one that a closing quote closes.
#include "kinds/csv/csv_table.h"
#include "text/encoding.h"
#include "whole_table.h"

#include <cstdlib>

using namespace zelm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    for (text::Encoding encoding : {text::Encoding::Utf8, text::Encoding::ShiftJis, text::Encoding::Cp932}) {
        const auto decoded = text::decodeStrict(bytes, encoding);
        if (!decoded)
            continue;
        for (auto emptyLines : {kinds::csv::EmptyLines::AreRows, kinds::csv::EmptyLines::Skipped}) {
            const auto table = wholetable::parse(*decoded, emptyLines);
            // A scan alone (which completes no short record) gives the table's
            // shape, from which the outputs' sizes are known before they are written.
            kinds::csv::TableShape shape;
            const auto result = kinds::csv::scan(*decoded, emptyLines, nullptr, &shape);
            if ((result == kinds::csv::ScanResult::Table) != table.has_value())
                std::abort();
            // A quote left open is one a closing quote at the end closes: the
            // text then forms a table, or one with a record too wide.
            if (result == kinds::csv::ScanResult::QuoteLeftOpen) {
                const auto closed = kinds::csv::scan(*decoded + u'"', emptyLines);
                if (closed != kinds::csv::ScanResult::Table && closed != kinds::csv::ScanResult::RowTooWide)
                    std::abort();
            }
            if (!table)
                continue;
            if (shape.width != table->width || shape.records != table->rows.size())
                std::abort();
            // Written as the handlers write it: after a byte-order mark, so that
            // a first cell beginning with U+FEFF keeps it.
            const auto again =
                wholetable::parse(QChar(0xFEFF) + wholetable::write(*table, u"\r\n"), kinds::csv::EmptyLines::AreRows);
            if (!again || again->rows != table->rows)
                std::abort();
        }
    }
    return 0;
}
