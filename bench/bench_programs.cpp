/*
 * Times a round trip of one simple program through a QDataStream: it is written into a byte array,
 * then read into an empty copy whose duration is kept from the optimiser.
 */
#include "KAVSimpleProgram.h"

#include <QBuffer>
#include <QDataStream>
#include <benchmark/benchmark.h>

// Write and read back a 100-entry simple program through a data stream.
static void BM_SimpleProgramStreamRoundTrip(benchmark::State &state)
{
    KAVSimpleProgram program(QStringLiteral("Benchmark program"));
    // Entries run from 100.0 to 124.75 in steps of 0.25, each paired with 180.
    for (int i = 0; i < 100; ++i)
        program.addEntry({100.0 + i * 0.25, 180});
    const KAVProgramMap none;
    for (auto _ : state) {
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            program.write(out);
        }
        KAVSimpleProgram copy(QString{});
        QDataStream in(bytes);
        copy.read(in, none);
        benchmark::DoNotOptimize(copy.getDuration());
    }
}
BENCHMARK(BM_SimpleProgramStreamRoundTrip);

BENCHMARK_MAIN();
