#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

// main() for benchmarks that need widgets or fonts: an offscreen application.
#define ZOLT_GUI_BENCHMARK_MAIN()                         \
    int main(int argc, char **argv)                       \
    {                                                     \
        qputenv("QT_QPA_PLATFORM", "offscreen");          \
        QApplication app(argc, argv);                     \
        benchmark::Initialize(&argc, argv);               \
        benchmark::RunSpecifiedBenchmarks();              \
        return 0;                                         \
    }
