// CSV tables encrypted and decrypted bytes to bytes, as a run hands them to
// the kind: a table at the character budget (the cipher's work dominates),
// and tables large in shape but small in characters (the scanning and the
// writing of records dominate): a wide first row above many short rows, and
// many empty lines of one column.
#include "kinds/file_kind.h"
#include "text/encoding.h"

#include <QString>

#include <benchmark/benchmark.h>

using namespace zelm;

namespace {

files::SourceBytes bytesOf(QByteArray bytes)
{
    files::SourceBytes source;
    source.bytes = std::move(bytes);
    return source;
}

// 40 cells of 200 characters in 10 rows of 4: 8000 characters.
QByteArray tableAtBudget()
{
    QString csv;
    for (int cell = 0; cell < 40; ++cell) {
        for (int i = 0; i < 200; ++i)
            csv += QChar(static_cast<char16_t>(0x4E00 + (cell * 200 + i) * 31 % 5000));
        csv += cell % 4 == 3 ? QStringLiteral("\r\n") : QStringLiteral(",");
    }
    return text::encode(csv, text::Encoding::Utf8);
}

// A first row of `commas` + 1 missing cells, then `rows` rows of one cell "a".
QByteArray wideThenShort(int commas, int rows)
{
    QByteArray csv(commas, ',');
    csv += "\r\n";
    for (int i = 0; i < rows; ++i)
        csv += "a\r\n";
    return csv;
}

// `lines` empty lines of a one-column table, a cell every thousandth line.
QByteArray emptyLines(int lines)
{
    QByteArray csv;
    for (int i = 0; i < lines; ++i)
        csv += i % 1000 == 0 ? "x\n" : "\n";
    return csv;
}

struct CsvBench {
    cipher::Cipher cipher{{37, 517}};
    QString lineEnd = QStringLiteral("\r\n");
    const kinds::FileKind& kind = *kinds::kindForSuffix(".csv");

    kinds::Encrypted encrypt(const QByteArray& source)
    {
        kinds::Conversion conversion{.cipher = cipher, .lineEnd = lineEnd};
        return kind.encrypt(bytesOf(source), conversion);
    }
    kinds::Decrypted decrypt(const QByteArray& an)
    {
        kinds::Conversion conversion{.cipher = cipher, .lineEnd = lineEnd};
        return kind.decrypt(bytesOf(an), conversion);
    }
};

QByteArray tableOf(int64_t which)
{
    switch (which) {
    case 0: return tableAtBudget();
    case 1: return wideThenShort(20000, 1000);
    default: return emptyLines(1'000'000);
    }
}

void BM_CsvEncrypt(benchmark::State& state)
{
    CsvBench bench;
    const QByteArray source = tableOf(state.range(0));
    for (auto _ : state) {
        const kinds::Encrypted encrypted = bench.encrypt(source);
        if (encrypted.outcome != kinds::EncryptOutcome::Written)
            state.SkipWithError("not encrypted");
        benchmark::DoNotOptimize(encrypted.output.size());
    }
}
// 0: at the budget; 1: 20000 commas over 1000 short rows; 2: a million empty lines.
BENCHMARK(BM_CsvEncrypt)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_CsvDecrypt(benchmark::State& state)
{
    CsvBench bench;
    const QByteArray an = bench.encrypt(tableOf(state.range(0))).output;
    for (auto _ : state) {
        const kinds::Decrypted decrypted = bench.decrypt(an);
        if (decrypted.outcome != kinds::DecryptOutcome::Written)
            state.SkipWithError("not decrypted");
        benchmark::DoNotOptimize(decrypted.output.size());
    }
}
BENCHMARK(BM_CsvDecrypt)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
