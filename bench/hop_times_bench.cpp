// What recording each transaction's hop times costs a fan-out: one strategy entry
// dispatched to 1,000 active clients in the group mode through the program's core over
// SQLite files, once with the transaction report's hop columns (the time the alert row was
// read booked with each report row, the times kept in memory until the results come) and
// once without them (the bridge file's columns dropped and the connection opened again
// without the step that adds them, as a bridge database made before them would be; the
// times are then kept in memory only). Both openings are made the same way, so the two
// runs differ only in the columns. The bridge tables are as a desk fills them: a portfolio
// row per client. The two cases run in turns, nine times each, and the least CPU time of
// each is compared: the ratio with ÷ without is printed.

#include "bench/BenchCore.h"
#include "bench/BenchReport.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <cstdio>
#include <vector>

namespace {

const int Clients = 1000;

void Dispatch(benchmark::State& state, bool withColumns)
{
    TBenchCore bench(Clients);
    TBenchConnection bridge(bench.BridgePath);
    QList<QVariantList> portfolio;
    for (int i = 1; i <= Clients; ++i)
        portfolio << QVariantList{QStringLiteral("C%1").arg(i), 1000000.0 + i};
    bridge.Rows(QStringLiteral("INSERT INTO tPortfolio (id_client, curallassets) VALUES (?, ?)"), portfolio);
    bench.StartWatching();
    TMainCore& core = *bench.Core;
    if (!withColumns) {
        for (const char* column : {"seen_ms", "written_ms", "accepted_ms", "done_ms"})
            bridge.Exec(QStringLiteral("ALTER TABLE tOrderNumber DROP COLUMN %1").arg(QLatin1String(column)));
    }
    core.DatMod().conQuikData().Close();
    core.DatMod().conQuikData().Open(bench.BridgePath);
    core.DatMod().OpenBridgeTables();
    const bool kept = core.DatMod().conQuikData().Database().record(QStringLiteral("tOrderNumber")).contains(
        QStringLiteral("seen_ms"));
    if (kept != withColumns) {
        state.SkipWithError("the report's hop columns are not as the case needs");
        return;
    }
    qint32 id = 1;
    for (auto _ : state) {
        core.Dispatcher().ProcessOrder(FilledEntry(id++), &TOrderBuilder::NewOrder, true);
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (bench.TriLineCount() != Clients) {
            state.SkipWithError("not every client's line reached the import file");
            break;
        }
        // Each dispatch starts from the same files.
        QFile(core.Settings().edtTRI).resize(0);
        bridge.Exec(QStringLiteral("DELETE FROM tOrderNumber"));
        bridge.Exec(QStringLiteral("DELETE FROM tClientOpenPositions"));
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["hop_times_held"] = double(core.Hops().Held());
}

void WithoutColumns(benchmark::State& state)
{
    Dispatch(state, false);
}
BENCHMARK(WithoutColumns)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(9);

void WithColumns(benchmark::State& state)
{
    Dispatch(state, true);
}
BENCHMARK(WithColumns)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(9);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // The repetitions of the two cases alternate, so that a change of the machine's load
    // falls on both.
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.push_back(interleave);
    int count = int(arguments.size());
    TRecordingReporter reporter;
    RunRecorded(count, arguments.data(), reporter);
    ReportRatio("fan-out of one entry to 1,000 clients, hop columns in the report against none, CPU time",
                reporter.Cpu("WithColumns"), reporter.Cpu("WithoutColumns"), 1.05);
    return 0;
}
