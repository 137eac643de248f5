// A whole run at the limits: 200 files of 8000 characters each (text, CSV and
// Word mixed), encrypted and then decrypted through the run core, beside
// merely copying the same files.
#include "kinds/word/docx_package.h"
#include "runs/decrypt_run.h"
#include "runs/encrypt_run.h"
#include "runs/file_listing.h"
#include "text/encoding.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace zelm;

namespace {

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

// 31 and 5000 share no factor, so the first 5000 characters all differ and the last 3000 repeat
// the first 3000. The seed shifts the start: 0 begins U+4E00, U+4E1F and 1 begins U+4E01, U+4E20,
// so no two of the 200 files hold the same text.
QString text8000(int seed)
{
    QString text;
    for (int i = 0; i < 8000; ++i)
        text += QChar(static_cast<char16_t>(0x4E00 + (i * 31 + seed) % 5000));
    return text;
}

struct RunBench {
    QTemporaryDir dir;
    QString data = dir.filePath("data");
    config::ConfFolder conf{dir.filePath("conf"), {text::Encoding::Utf8, "\n"}};

    RunBench()
    {
        QDir().mkpath(data);
        QDir().mkpath(conf.folder());
        for (int i = 0; i < 200; ++i) {
            const QString text = text8000(i);
            // Padded to three digits, f000 to f199, so that order by name is order by number.
            const QString stem = data + QStringLiteral("/f%1").arg(i, 3, 10, QChar(u'0'));
            // The remainder picks the kind: 67 text files, 67 CSV tables and 66 Word documents.
            if (i % 3 == 0) {
                writeAll(stem + ".txt", text::encode(text, text::Encoding::Utf8));
            } else if (i % 3 == 1) {
                QStringList cells;  // 40 cells of 200 characters in 10 rows of 4
                QString csv;
                // Cell 0 takes characters 0 to 199, cell 39 takes 7800 to 7999. Cells 3, 7 and so
                // on to 39 close a row; the separators come on top of the 8000 characters.
                for (int cell = 0; cell < 40; ++cell)
                    csv += text.mid(cell * 200, 200) + (cell % 4 == 3 ? QStringLiteral("\r\n") : QStringLiteral(","));
                writeAll(stem + ".csv", text::encode(csv, text::Encoding::Utf8));
            } else {
                QStringList paragraphs;
                for (int p = 0; p < 20; ++p)
                    paragraphs.append(text.mid(p * 400, 400));
                writeAll(stem + ".docx", kinds::word::buildDocument(kinds::word::ParagraphTexts(paragraphs)));
            }
        }
    }

    // The sources are named f and three digits, so the prefixes an_, fu_ and copy_ do not match
    // them. entryList returns the whole list before the first deletion, so deleting does not
    // disturb the loop.
    void removeOutputs(const QString& prefix) const
    {
        for (const QString& name : QDir(data).entryList({prefix + "*"}, QDir::Files))
            QFile::remove(data + u'/' + name);
    }
};

void BM_EncryptRun200Files(benchmark::State& state)
{
    RunBench bench;
    const std::atomic<bool> go{false};
    runs::RunObserver quiet;
    for (auto _ : state) {
        runs::EncryptRun run(
            {.run = {.key = {37, 517}, .files = runs::listSources(bench.data).files, .lineEnd = "\r\n"},
             .conf = bench.conf});
        const auto summary = run.run(quiet, go);
        // 200 is the number of files RunBench writes; the two must change together.
        if (summary.succeeded != 200)
            state.SkipWithError("a file failed");
        state.PauseTiming();
        bench.removeOutputs("an_");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_EncryptRun200Files)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DecryptRun200Files(benchmark::State& state)
{
    RunBench bench;
    const std::atomic<bool> go{false};
    runs::RunObserver quiet;
    // Encrypted once, before the timing. The loop removes just the fu_ files, so its input stays
    // the same for each pass.
    runs::EncryptRun({.run = {.key = {37, 517}, .files = runs::listSources(bench.data).files, .lineEnd = "\r\n"},
                      .conf = bench.conf})
        .run(quiet, go);
    for (auto _ : state) {
        runs::DecryptRun run(
            {.run = {.key = {37, 517}, .files = runs::listEncrypted(bench.data).files, .lineEnd = "\r\n"}});
        const auto summary = run.run(quiet, go);
        if (summary.flag != runs::DecryptFlag::None || summary.endedByReadFailure)
            state.SkipWithError("a file failed");
        state.PauseTiming();
        bench.removeOutputs("fu_");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DecryptRun200Files)->Unit(benchmark::kMillisecond)->Iterations(5);

// For scale: copying the same 200 files.
void BM_Copy200Files(benchmark::State& state)
{
    RunBench bench;
    // Listed once, before the first copy exists, so copies never become sources themselves. The
    // listing is not timed here, while both runs above list anew in each pass.
    const files::ListedFiles files = runs::listSources(bench.data).files;
    for (auto _ : state) {
        for (const files::ListedFile& file : files)
            QFile::copy(file.path, bench.data + "/copy_" + file.fileName());
        state.PauseTiming();
        // QFile::copy does not overwrite: if the copies stayed, the passes after the first would
        // copy nothing.
        bench.removeOutputs("copy_");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Copy200Files)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
