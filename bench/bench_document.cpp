#include "GuiBenchmarkMain.h"
#include "KAVDocument.h"

#include <QFile>
#include <QTemporaryDir>

// The built-in list parsed into a fresh document, as "Complete list" does.
static void BM_ParseBuiltinList(benchmark::State &state)
{
    QFile file(QStringLiteral(":programs.txt"));
    file.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(file.readAll());
    for (auto _ : state) {
        KAVDocument document;
        QString errorText;
        document.parseText(text, errorText);
        benchmark::DoNotOptimize(document.getProgramCount());
    }
}
BENCHMARK(BM_ParseBuiltinList)->Unit(benchmark::kMillisecond);

// The whole load path: resource read, fresh document, merge into the target.
static void BM_LoadBuiltins(benchmark::State &state)
{
    KAVDocument document;
    for (auto _ : state) {
        QString errorText;
        document.loadBuiltins(errorText);
        benchmark::DoNotOptimize(document.getProgramCount());
    }
}
BENCHMARK(BM_LoadBuiltins)->Unit(benchmark::kMillisecond);

// The built-in list written back to a file.
static void BM_WriteBuiltinList(benchmark::State &state)
{
    KAVDocument document;
    QString errorText;
    document.loadBuiltins(errorText);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("programs.txt"));
    for (auto _ : state) {
        document.writeFile(path, errorText);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_WriteBuiltinList)->Unit(benchmark::kMillisecond);

// Fonts in the document's default styles need a GUI application.
ZOLT_GUI_BENCHMARK_MAIN()
