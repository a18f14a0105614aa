#include "KAVDocument.h"
#include "KAVTableTab.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <benchmark/benchmark.h>

// "Complete list" pressed until the shown table is filled and painted.
static void BM_CompleteListToFilledTable(benchmark::State &state)
{
    KAVDocument document;
    KAVTableTab tab(nullptr, &document, nullptr);
    tab.resize(1000, 700);
    tab.show();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        tab.getClearButton()->click(); // from an empty table each time
        QApplication::processEvents();
        state.ResumeTiming();
        tab.getBuiltinsButton()->click();
        QApplication::processEvents();
        benchmark::DoNotOptimize(tab.getTable()->rowCount());
    }
}
BENCHMARK(BM_CompleteListToFilledTable)->Unit(benchmark::kMillisecond);

// The same with the list already shown, so rows are reused.
static void BM_CompleteListReload(benchmark::State &state)
{
    KAVDocument document;
    KAVTableTab tab(nullptr, &document, nullptr);
    tab.resize(1000, 700);
    tab.show();
    tab.getBuiltinsButton()->click();
    QApplication::processEvents();
    for (auto _ : state) {
        tab.getBuiltinsButton()->click();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_CompleteListReload)->Unit(benchmark::kMillisecond);

// "Delete" on a row of the full list, then one refresh of the table.
static void BM_DeleteRowAndRefresh(benchmark::State &state)
{
    KAVDocument document;
    KAVTableTab tab(nullptr, &document, nullptr);
    tab.resize(1000, 700);
    tab.show();
    tab.getBuiltinsButton()->click();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        if (document.getProgramCount() < 1000) {
            tab.getBuiltinsButton()->click();
            QApplication::processEvents();
        }
        tab.showProgram(document.getProgramCount() / 2);
        state.ResumeTiming();
        tab.getDeleteButton()->click();
        tab.refreshTable();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_DeleteRowAndRefresh)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
