// A text file of 8000 characters encrypted and decrypted end to end (read as
// a run reads it, converted, written whole), beside merely reading and
// writing the same bytes.
#include "files/output_writer.h"
#include "files/source_file.h"
#include "kinds/file_kind.h"
#include "text/encoding.h"
#include "written_at_once.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zelm;

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// WriteOnly empties an existing file, and the QFile closes as it goes out of scope, so the bytes
// are handed to the system before the caller goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// The order of the members matters: source and output are built from dir, so dir must be declared
// before them. Its destructor removes the folder with the files in it.
struct TextFileBench {
    QTemporaryDir dir;
    cipher::Cipher cipher{{37, 517}};
    files::OutputWriter writer;
    QString source = dir.filePath("source.txt");
    QString output = dir.filePath("output.txt");

    TextFileBench()
    {
        QString text;
        // Each 40th character is a line end: 200 lines of 39 letters. As i % 80 spans two lines,
        // they alternate between U+3042 to U+3068 and U+306A to U+3090.
        for (int i = 0; i < 8000; ++i)
            text += i % 40 == 39 ? QChar(u'\n') : QChar(static_cast<char16_t>(0x3042 + i % 80));
        writeAll(source, text::encode(text, text::Encoding::Utf8));
    }

    // As a run does it: read within the kind's limits, converted, written whole.
    void encrypt(const kinds::FileKind& kind, const QString& lineEnd, const QString& from, const QString& to)
    {
        kinds::Conversion conversion{.cipher = cipher, .lineEnd = lineEnd, .sourceName = from};
        const auto limits = kind.sourceLimits();
        // The arguments are worked out before writeAtOnce is entered, so the source is read and
        // converted in full before writing begins.
        writeAtOnce(
            writer, to,
            kind.encrypt(files::readSource(from, limits.maxBytes, {.prefixIfTooLarge = limits.prefixBytes}), conversion)
                .output);
    }
    void decrypt(const kinds::FileKind& kind, const QString& lineEnd, const QString& from, const QString& to)
    {
        kinds::Conversion conversion{.cipher = cipher, .lineEnd = lineEnd, .sourceName = from};
        writeAtOnce(writer, to, kind.decrypt(files::readSource(from, kind.anLimits().maxBytes), conversion).output);
    }
};

void BM_TextFileEncrypt(benchmark::State& state)
{
    TextFileBench bench;
    const QString lineEnd = QStringLiteral("\r\n");
    const auto* kind = kinds::kindForSuffix(".txt");
    for (auto _ : state) {
        bench.encrypt(*kind, lineEnd, bench.source, bench.output);
        state.PauseTiming();
        // Without this, passes after the first would meet an existing file at the target. The
        // pause keeps the deletion out of the time.
        QFile::remove(bench.output);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextFileEncrypt)->Unit(benchmark::kMicrosecond);

void BM_TextFileDecrypt(benchmark::State& state)
{
    TextFileBench bench;
    const QString lineEnd = QStringLiteral("\r\n");
    const auto* kind = kinds::kindForSuffix(".txt");
    const QString an = bench.dir.filePath("an.txt");
    // Encrypted once, outside the timing, under a name of its own: the loop removes only
    // bench.output, so each pass decrypts the same file.
    bench.encrypt(*kind, lineEnd, bench.source, an);
    for (auto _ : state) {
        bench.decrypt(*kind, lineEnd, an, bench.output);
        state.PauseTiming();
        QFile::remove(bench.output);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextFileDecrypt)->Unit(benchmark::kMicrosecond);

// For scale: reading the source and writing the same bytes to a new file.
void BM_TextFileReadAndWrite(benchmark::State& state)
{
    TextFileBench bench;
    for (auto _ : state) {
        // readAll ends before writeAll opens the target. These are the bytes of the plain text,
        // not of the encrypted file.
        writeAll(bench.output, readAll(bench.source));
        state.PauseTiming();
        QFile::remove(bench.output);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextFileReadAndWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
