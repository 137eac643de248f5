// The cipher alone: one block, and a unit of 8000 characters, each way.
#include "cipher/block_codec.h"
#include "cipher/unit_codec.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

#include <benchmark/benchmark.h>
#include <cstring>

using namespace zelm::cipher;

namespace {

// The fixed seed gives the same text in each run, so timings can be compared. bounded leaves out
// its upper limit, so the characters go from U+3041 to U+8040: no surrogates, and `length`
// characters are `length` UTF-16 units.
QString japaneseText(int length)
{
    QRandomGenerator random(1);
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(static_cast<char16_t>(0x3041 + random.bounded(0x5000)));
    return text;
}

void BM_BlockEncode(benchmark::State& state)
{
    // Built before the loop, so that setting up the layouts is not timed.
    BlockLayouts layouts(37);
    const std::u16string piece(u"暗号化するテキストの一部分です。十八文字");
    char block[blockDigits];
    for (auto _ : state) {
        // The literal has 20 characters and is cut to maxPieceLength; substr makes a new string in
        // each pass, and that is timed too.
        encryptBlockReversed(piece.substr(0, maxPieceLength), layouts, block);
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(BM_BlockEncode);

void BM_BlockDecode(benchmark::State& state)
{
    BlockLayouts layouts(37);
    char block[blockDigits];
    encryptBlockReversed(u"暗号化するテキストの一部分です。十八", layouts, block);
    const auto* digits = reinterpret_cast<const unsigned char*>(block);
    std::u16string text;
    for (auto _ : state) {
        text.clear();
        decryptBlockReversed(digits, layouts, text);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_BlockDecode);

void BM_UnitEncode8000(benchmark::State& state)
{
    Cipher cipher({37, 517});
    const std::u16string unit = japaneseText(8000).toStdU16String();
    for (auto _ : state)
        benchmark::DoNotOptimize(encryptUnit(unit, cipher));
    // A fixed count of digits, not taken from the output, and the same as in BM_CopyDigits89000,
    // so the two rates compare. Another text length needs another number here.
    state.SetBytesProcessed(state.iterations() * 89000);
}
BENCHMARK(BM_UnitEncode8000)->Unit(benchmark::kMicrosecond);

void BM_UnitDecode8000(benchmark::State& state)
{
    Cipher cipher({37, 517});
    // decryptUnit is given UTF-16 here, so the encoded digits are widened once, before the timing
    // starts.
    const std::u16string digits =
        QString::fromStdString(encryptUnit(japaneseText(8000).toStdU16String(), cipher)).toStdU16String();
    for (auto _ : state)
        benchmark::DoNotOptimize(decryptUnit(std::u16string_view(digits), cipher));
    state.SetBytesProcessed(state.iterations() * 89000);
}
BENCHMARK(BM_UnitDecode8000)->Unit(benchmark::kMicrosecond);

// For scale: copying the same 89,000 digits.
void BM_CopyDigits89000(benchmark::State& state)
{
    const QByteArray source(89000, '7');
    // Left unfilled, as each memcpy overwrites all of it.
    QByteArray target(89000, Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(target.data(), source.constData(), 89000);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetBytesProcessed(state.iterations() * 89000);
}
BENCHMARK(BM_CopyDigits89000)->Unit(benchmark::kMicrosecond);

}  // namespace
