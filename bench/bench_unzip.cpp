// Extracting a 64 MiB deflated, encrypted entry: our reader against Info-ZIP
// unzip on the same archive, in the same run.
//   cmake --build build --target bench_unzip && build/bench/bench_unzip
#include "UnZip.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

// The same password encrypts the archive and is given to both extractors.
const QString Password = QStringLiteral("Hw7Rz2mK9416Tq5");
// 64 << 20 is 67,108,864 bytes, the exact size of the entry.
constexpr int EntrySize = 64 << 20;

// Built once: a work folder holding big.zip with the entry "big.bin".
struct Archive
{
    QTemporaryDir dir;
    QString path;
    bool ok = false;

    // The entry is mostly words, with a random byte about one time in sixteen, so it deflates like
    // text but not trivially. Seed 42 makes every run build the same bytes. The 16 extra reserved
    // bytes cover the last word running past the size before the truncation.
    Archive()
    {
        static const char *const words[] = {"frequency ", "program ", "dwell ", "bipolar ", "entry\n",
                                            "Ondra ", "table ", "hertz ", "seconds ", "unit "};
        QRandomGenerator random(42);
        QByteArray data;
        data.reserve(EntrySize + 16);
        while (data.size() < EntrySize)
            data.append(random.bounded(16) == 0 ? QByteArray(1, char(random.bounded(256))) : QByteArray(words[random.bounded(10)]));
        data.truncate(EntrySize);
        QFile file(dir.filePath("big.bin"));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return;
        file.close();
        path = dir.filePath("big.zip");
        // zip -j stores the entry without its folder and -P encrypts it with the password. ok
        // stays false if writing the file or running zip fails. Only the archive is kept.
        ok = QProcess::execute("zip", {"-q", "-j", "-P", Password, path, file.fileName()}) == 0;
        QFile::remove(file.fileName());
    }
};

Archive &archive()
{
    // Built on first use, which happens before any timed loop, and shared by both benchmarks.
    static Archive instance;
    return instance;
}

void BM_UnZipEncrypted64MiB(benchmark::State &state)
{
    if (!archive().ok) {
        state.SkipWithError("zip failed");
        return;
    }
    const QString out = archive().dir.filePath("ours");
    for (auto _ : state) {
        UnZip unzip;
        unzip.openArchive(archive().path);
        unzip.setPassword(Password);
        // A failed extraction stops the loop instead of timing failures.
        if (unzip.extractFile("big.bin", out) != UnZip::Ok) {
            state.SkipWithError("extraction failed");
            break;
        }
    }
    // The byte count lets the report give the throughput of the uncompressed entry.
    state.SetBytesProcessed(state.iterations() * qint64(EntrySize));
}
BENCHMARK(BM_UnZipEncrypted64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InfoZipUnzipEncrypted64MiB(benchmark::State &state)
{
    if (!archive().ok) {
        state.SkipWithError("zip failed");
        return;
    }
    const QString out = archive().dir.filePath("infozip");
    for (auto _ : state) {
        // -o overwrites the previous pass's output, -qq silences unzip and -d picks the target
        // folder.
        if (QProcess::execute("unzip", {"-o", "-qq", "-P", Password, archive().path, "-d", out}) != 0) {
            state.SkipWithError("unzip failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * qint64(EntrySize));
}
// Real time is used because the work of the child unzip process is not CPU time of this process.
BENCHMARK(BM_InfoZipUnzipEncrypted64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
