#include "GuiBenchmarkMain.h"
#include "KAVDocument.h"
#include "KAVTableTab.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUndoStack>

namespace {

// The filter text of the runs with the filter box in use: it shows 605 of
// the 2,220 programs of the built-in list.
const QString FilterText = QStringLiteral("ar");

// A shown programs tab, optionally with the built-in list loaded and the
// filter box in use (argument 1 of the benchmarks).
struct ShownTab
{
    explicit ShownTab(bool loaded, bool filtered = false)
    {
        tab.resize(1000, 700);
        tab.show();
        if (filtered)
            tab.getFilterEdit()->setText(FilterText);
        if (loaded)
            tab.getBuiltinsButton()->click();
        QApplication::processEvents();
    }
    // The undo history would keep every list loaded by the runs.
    void forgetHistory() { tab.getUndoStack()->clear(); }
    KAVDocument document;
    KAVTableTab tab{nullptr, &document, nullptr};
};

} // namespace

// "Complete list" pressed until the shown table is filled and painted.
static void BM_CompleteListToFilledTable(benchmark::State &state)
{
    ShownTab shown(false, state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        shown.forgetHistory();
        shown.tab.getClearButton()->click(); // from an empty table each time
        QApplication::processEvents();
        state.ResumeTiming();
        shown.tab.getBuiltinsButton()->click();
        QApplication::processEvents();
        benchmark::DoNotOptimize(shown.tab.getTable()->rowCount());
    }
}
BENCHMARK(BM_CompleteListToFilledTable)->ArgName("filter")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same with the list already shown, so rows are reused.
static void BM_CompleteListReload(benchmark::State &state)
{
    ShownTab shown(true, state.range(0));
    for (auto _ : state) {
        shown.tab.getBuiltinsButton()->click();
        QApplication::processEvents();
        state.PauseTiming();
        shown.forgetHistory();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CompleteListReload)->ArgName("filter")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// "Delete" on a row of the full list, then one refresh of the table.
static void BM_DeleteRowAndRefresh(benchmark::State &state)
{
    ShownTab shown(true, state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        if (shown.document.getProgramCount() < 1000) {
            shown.forgetHistory();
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
BENCHMARK(BM_DeleteRowAndRefresh)->ArgName("filter")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Typing into the filter box over the full list: one letter more, then one
// less, each applied and painted.
static void BM_FilterKeystroke(benchmark::State &state)
{
    ShownTab shown(true);
    for (auto _ : state) {
        shown.tab.getFilterEdit()->setText(FilterText);
        QApplication::processEvents();
        shown.tab.getFilterEdit()->setText(FilterText.left(1));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_FilterKeystroke)->Unit(benchmark::kMillisecond);

ZOLT_GUI_BENCHMARK_MAIN()
