// A stream of strategy orders: 200 alert rows a second for 60 s (ZOVRANT_STREAM_SECONDS
// shortens it for a quick run), committed from a thread of their own as the strategy
// platform commits them, each dispatched to 10 active clients by the program's core on its
// own timers (table period 1 s) with the main window attached, while a terminal in another
// thread answers every transaction line with an "executed" result. Goals: the delay from a
// row's commit to its clients' lines at the 99th percentile <= 100 ms; the longest lag from
// a result's line to its booking <= 2 table periods; the longest time the event loop was
// kept from turning <= 100 ms. Nothing may be lost or doubled.

#include "bench/BenchCore.h"
#include "bench/BenchEventLoop.h"
#include "bench/BenchPlatform.h"
#include "bench/BenchReport.h"
#include "shell/ui/MainWindow.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int Clients = 10;
const int RowsPerSecond = 200;
const int PeriodMs = 1000;
const double GoalDelayMs = 100;
const double GoalLagMs = 2 * PeriodMs;
const double GoalWaitMs = 100;

struct TStreamFigures {
    bool Measured = false;
    int Rows = 0;
    double DelayP99Ms = 0;
    double DelayMedianMs = 0;
    double LongestLagMs = 0;
    double LongestWaitMs = 0;
} Figures;

int StreamSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("ZOVRANT_STREAM_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 60;
}

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

void Stream(benchmark::State& state)
{
    const int rows = RowsPerSecond * StreamSeconds();
    TBenchCore bench(Clients, "[Quik]\r\nintTable=1\r\n");
    bench.StartWatching();
    TMainCore& core = *bench.Core;
    TfmMain window(core);
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    const double startMs = 200;
    TTerminalThread terminal(core.Settings().edtTRI, core.Settings().edtTRO, clock);
    TPlatformThread platform(bench.AlertsPath, clock, rows,
                             [&](int i) { return startMs + double(i) * 1000.0 / RowsPerSecond; },
                             [](int) { return true; });
    TLineCounter tri(core.Settings().edtTRI);
    std::vector<double> delays;
    delays.reserve(size_t(rows));
    double longestLag = 0;
    int booked = 0;
    TEventLoopWatch watch;
    QEventLoop loop;

    auto look = [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        const int out = tri.Count() / Clients;
        while (int(delays.size()) < out) {
            const int row = int(delays.size());
            while (platform.CommittedMs(row) < 0) // its commit is seen before the platform notes its end
                std::this_thread::yield();
            delays.push_back(now - platform.CommittedMs(row));
        }
        const int done = core.ResultReader().TransDoneCount();
        for (; booked < done; ++booked)
            longestLag = std::max(longestLag, now - terminal.AnsweredMs(booked));
        if (booked == rows * Clients && int(delays.size()) == rows)
            loop.quit();
    };
    // After the core's own handlers, and every 5 ms besides.
    QObject::connect(&core.timAlertsCheck().Timer(), &QTimer::timeout, &loop, look);
    QObject::connect(&core.timUpdateTable().Timer(), &QTimer::timeout, &loop, look);
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, look);

    for (auto _ : state) {
        // The stream, then 10 s to catch up at most.
        QTimer::singleShot(int(startMs) + StreamSeconds() * 1000 + 10000, &loop, [&] { loop.quit(); });
        watch.Start();
        poll.start();
        loop.exec();
        watch.Stop();
        poll.stop();
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    const int lines = tri.Count();
    if (platform.Failed() || int(delays.size()) != rows || lines != rows * Clients || booked != rows * Clients
        || core.ResultReader().TroLineCount() != rows * Clients) {
        std::printf("rows committed %d of %d, lines %d of %d, results booked %d of %d, result lines read %d\n",
                    platform.Committed(), rows, lines, rows * Clients, booked, rows * Clients,
                    core.ResultReader().TroLineCount());
        state.SkipWithError("rows or results were lost, doubled or late beyond the run");
        return;
    }
    Figures.Measured = true;
    Figures.Rows = rows;
    Figures.DelayP99Ms = Percentile(delays, 0.99);
    Figures.DelayMedianMs = Percentile(delays, 0.5);
    Figures.LongestLagMs = longestLag;
    Figures.LongestWaitMs = watch.LongestMs();
    state.counters["delay_p99_ms"] = Figures.DelayP99Ms;
    state.counters["delay_median_ms"] = Figures.DelayMedianMs;
    state.counters["result_lag_ms"] = Figures.LongestLagMs;
    state.counters["longest_wait_ms"] = Figures.LongestWaitMs;
}
BENCHMARK(Stream)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TRecordingReporter reporter;
    RunRecorded(argc, argv, reporter);
    if (!Figures.Measured) {
        ReportNotMeasured("stream of 200 rows/s to 10 clients");
        return 1;
    }
    const int seconds = StreamSeconds();
    std::printf("stream of 200 rows/s to 10 clients for %d s, row-to-line delay at the 99th percentile: %.1f ms "
                "(median %.1f ms; goal <= %.0f ms): %s\n",
                seconds, Figures.DelayP99Ms, Figures.DelayMedianMs, GoalDelayMs,
                Figures.DelayP99Ms <= GoalDelayMs ? "met" : "MISSED");
    std::printf("stream of 200 rows/s to 10 clients for %d s, longest result lag: %.1f ms (goal <= %.0f ms, "
                "2 table periods): %s\n",
                seconds, Figures.LongestLagMs, GoalLagMs, Figures.LongestLagMs <= GoalLagMs ? "met" : "MISSED");
    std::printf("stream of 200 rows/s to 10 clients for %d s, longest event-loop wait: %.1f ms (goal <= %.0f ms): %s\n",
                seconds, Figures.LongestWaitMs, GoalWaitMs, Figures.LongestWaitMs <= GoalWaitMs ? "met" : "MISSED");
    return 0;
}
