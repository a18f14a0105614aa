#include "GuiBenchmarkMain.h"
#include "KAVDocument.h"
#include "KAVTableTab.h"

#include <QPushButton>
#include <QTableWidget>

namespace {

// A shown programs tab, optionally with the built-in list loaded.
struct ShownTab
{
    explicit ShownTab(bool loaded)
    {
        tab.resize(1000, 700);
        tab.show();
        if (loaded)
            tab.getBuiltinsButton()->click();
        QApplication::processEvents();
    }
    KAVDocument document;
    KAVTableTab tab{nullptr, &document, nullptr};
};

} // namespace

// "Complete list" pressed until the shown table is filled and painted.
static void BM_CompleteListToFilledTable(benchmark::State &state)
{
    ShownTab shown(false);
    for (auto _ : state) {
        state.PauseTiming();
        shown.tab.getClearButton()->click(); // from an empty table each time
        QApplication::processEvents();
        state.ResumeTiming();
        shown.tab.getBuiltinsButton()->click();
        QApplication::processEvents();
        benchmark::DoNotOptimize(shown.tab.getTable()->rowCount());
    }
}
BENCHMARK(BM_CompleteListToFilledTable)->Unit(benchmark::kMillisecond);

// The same with the list already shown, so rows are reused.
static void BM_CompleteListReload(benchmark::State &state)
{
    ShownTab shown(true);
    for (auto _ : state) {
        shown.tab.getBuiltinsButton()->click();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_CompleteListReload)->Unit(benchmark::kMillisecond);

// "Delete" on a row of the full list, then one refresh of the table.
static void BM_DeleteRowAndRefresh(benchmark::State &state)
{
    ShownTab shown(true);
    for (auto _ : state) {
        state.PauseTiming();
        if (shown.document.getProgramCount() < 1000) {
            shown.tab.getBuiltinsButton()->click();
            QApplication::processEvents();
        }
        shown.tab.showProgram(shown.document.getProgramCount() / 2);
        state.ResumeTiming();
        shown.tab.getDeleteButton()->click();
        shown.tab.refreshTable();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_DeleteRowAndRefresh)->Unit(benchmark::kMillisecond);

ZOLT_GUI_BENCHMARK_MAIN()
