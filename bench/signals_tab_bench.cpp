// The signals page's refresh with the main window shown (offscreen) on that page, over a
// transaction report of 100,000 rows of this run against one of 1,000: strategy orders
// fanned out to ten accounts each (10,000 signals against 100), every alert row in the
// alert database. Each refresh takes in the new signals, reads the counts of the rows on
// screen with the aggregate statement and repaints the grid. Measured with nothing new, and
// with one new signal of ten accounts booked before every refresh. A refresh should cost
// about the same whatever the report holds: goal <= 2x, in CPU time.

#include "bench/BenchCore.h"
#include "bench/BenchReport.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/SignalsTab.h"

#include <QApplication>
#include <QTabWidget>
#include <QTableView>

namespace {

constexpr int kAccounts = 10;

struct TSignalsWindow {
    std::unique_ptr<TBenchCore> Bench;
    std::unique_ptr<TfmMain> Window;
    std::unique_ptr<TBenchConnection> Bridge;
    int Signals = 0;
    int TransId = 0;

    explicit TSignalsWindow(int reportRows)
    {
        Bench = std::make_unique<TBenchCore>(3);
        Window = std::make_unique<TfmMain>(*Bench->Core);
        Window->resize(992, 712);
        Window->show();
        Window->PageControl1->setCurrentWidget(Window->tabSignals);
        Bench->Core->Watch().actConnectToBaseExecute();
        QApplication::processEvents(); // the page's first refresh: this run starts here
        Bridge = std::make_unique<TBenchConnection>(Bench->BridgePath);
        TBenchConnection alerts(Bench->AlertsPath);
        Signals = reportRows / kAccounts;
        TransId = reportRows;
        Bridge->Exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO tOrderNumber (trans_id, id_order, filled, code, status, order_number, seen_ms, written_ms, "
            "accepted_ms, done_ms) SELECT i, (i - 1) / %2 + 1, 1, 'C' || ((i - 1) % %2), 3, 900000 + i, 1000, 1005, "
            "1020, 1070 FROM n").arg(reportRows).arg(kAccounts));
        alerts.Exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO FilledOrders (ID, Symbol, [Order]) SELECT i, 'SBER', 'Buy 10 at Market' FROM n").arg(Signals));
        Refresh(); // takes in the report written so far
    }
    void Refresh()
    {
        Window->tabSignals->Refresh();
        // The grid paints the rows on screen now: their counts are read as it asks.
        Window->tabSignals->grdSignals->viewport()->repaint();
        QApplication::processEvents();
    }
    // A new signal, booked as the sender books its accounts.
    void AddSignal()
    {
        ++Signals;
        QList<QVariantList> rows;
        for (int account = 0; account < kAccounts; ++account)
            rows << QVariantList{++TransId, Signals, true, QStringLiteral("C%1").arg(account), 5000};
        Bridge->Rows(QStringLiteral("INSERT INTO tOrderNumber (trans_id, id_order, filled, code, seen_ms) "
                                    "VALUES (?, ?, ?, ?, ?)"),
                     rows);
    }
    int Shown() const { return Window->tabSignals->grdSignals->model()->rowCount(); }
};

void RefreshNothingNew(benchmark::State& state)
{
    TSignalsWindow window(int(state.range(0)));
    for (auto _ : state)
        window.Refresh();
    if (window.Shown() != window.Signals)
        state.SkipWithError("the page does not show every signal");
    state.counters["signals"] = window.Shown();
}
BENCHMARK(RefreshNothingNew)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void RefreshOneNewSignal(benchmark::State& state)
{
    TSignalsWindow window(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        window.AddSignal();
        state.ResumeTiming();
        window.Refresh();
    }
    if (window.Shown() != window.Signals)
        state.SkipWithError("a new signal was not taken in");
    state.counters["signals"] = window.Shown();
}
BENCHMARK(RefreshOneNewSignal)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TRecordingReporter reporter;
    RunRecorded(argc, argv, reporter);
    ReportRatio("signals page refresh with the window, nothing new, 100,000 report rows against 1,000 (CPU time)",
                reporter.Cpu("RefreshNothingNew/100000"), reporter.Cpu("RefreshNothingNew/1000"), 2.0);
    ReportRatio("signals page refresh with the window, one new signal of 10 accounts, 100,000 report rows against "
                "1,000 (CPU time)",
                reporter.Cpu("RefreshOneNewSignal/100000"), reporter.Cpu("RefreshOneNewSignal/1000"), 2.0);
    return 0;
}
