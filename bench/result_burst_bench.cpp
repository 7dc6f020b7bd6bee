// A burst of 100,000 result lines (50,000 transactions of a session, each reported sent and
// executed) appended to the result file at once, read by the program's core running on its
// own timers with the main window attached: the time from the pass that finds them until
// every line is booked (each transaction's report row and its strategy order's link), goal
// <= 3 s, and the longest time the event loop was kept from turning meanwhile, goal
// <= 100 ms, so that the window keeps answering during the burst.

#include "base/CodePage.h"
#include "bench/BenchCore.h"
#include "bench/BenchEventLoop.h"
#include "bench/BenchReport.h"
#include "shell/ui/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

const int Transactions = 50000;
const int Lines = 2 * Transactions;
// The strategy orders the transactions came from: a fan-out of each to 1,000 clients.
const int Orders = Transactions / 1000;
const double GoalSeconds = 3.0;
const double GoalWaitMs = 100.0;

double BookedSeconds = 0;
double LongestWaitMs = 0;

QByteArray ResultLines()
{
    QByteArray lines;
    lines.reserve(Lines * 110);
    for (int transId = 1; transId <= Transactions; ++transId) {
        lines += ToCp1251(QStringLiteral("TRANS_ID=%1;STATUS=0;TRANS_NAME=\"Ввод заявки\";DESCRIPTION=\"Отправлена\";\r\n")
                              .arg(transId));
        lines += ToCp1251(QStringLiteral("TRANS_ID=%1;STATUS=3;TRANS_NAME=\"Ввод заявки\";DESCRIPTION=\"Заявка исполнена\";"
                                         "ORDER_NUMBER=%2;\r\n")
                              .arg(transId)
                              .arg(100000 + transId));
    }
    return lines;
}

void Burst(benchmark::State& state)
{
    TBenchCore bench(1);
    TBenchConnection alerts(bench.AlertsPath);
    TBenchConnection bridge(bench.BridgePath);
    // The session so far: the orders and their transactions, there before watching began.
    alerts.Rows(FilledInsert(), QList<QVariantList>(Orders));
    QList<QVariantList> report;
    for (int transId = 1; transId <= Transactions; ++transId)
        report << QVariantList{transId, 1 + (transId - 1) % Orders, QStringLiteral("C%1").arg(1 + transId % 1000)};
    bridge.Rows(QStringLiteral("INSERT INTO tOrderNumber (trans_id, id_order, filled, code) VALUES (?, ?, 1, ?)"), report);
    bench.StartWatching();
    TMainCore& core = *bench.Core;
    const QByteArray lines = ResultLines();

    TfmMain window(core);
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();

    for (auto _ : state) {
        TEventLoopWatch watch;
        QElapsedTimer clock;
        QEventLoop loop;
        QTimer done;
        done.setInterval(1);
        QObject::connect(&done, &QTimer::timeout, &loop, [&] {
            if (core.ResultReader().TroLineCount() == Lines && !core.ResultReader().Continuing())
                loop.quit();
        });
        QTimer::singleShot(120000, &loop, [&] { loop.quit(); }); // a stuck pass ends the run

        {
            QFile file(core.Settings().edtTRO);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(lines) != lines.size()) {
                state.SkipWithError("cannot append to the result file");
                return;
            }
        }
        watch.Start();
        clock.start();
        // The pass a table tick starts; the rest goes on from the event loop.
        core.RunGuarded([&] { core.ResultReader().actCheckTROExecute(); });
        done.start();
        loop.exec();
        BookedSeconds = double(clock.nsecsElapsed()) / 1e9;
        watch.Stop();
        LongestWaitMs = watch.LongestMs();
        state.SetIterationTime(BookedSeconds);
    }
    const int booked = bridge.Scalar(QStringLiteral("SELECT COUNT(*) FROM tOrderNumber WHERE status = 3")).toInt();
    const int linked = alerts.Scalar(QStringLiteral("SELECT COUNT(*) FROM FilledOrders WHERE [Order Number] = id")).toInt();
    if (core.ResultReader().TroLineCount() != Lines || booked != Transactions || linked != Orders) {
        std::printf("lines read %d of %d, executed booked %d of %d, orders linked %d of %d\n",
                    core.ResultReader().TroLineCount(), Lines, booked, Transactions, linked, Orders);
        state.SkipWithError("not every result was booked");
        BookedSeconds = 0;
        return;
    }
    state.counters["longest_wait_ms"] = LongestWaitMs;
}
BENCHMARK(Burst)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TRecordingReporter reporter;
    RunRecorded(argc, argv, reporter);
    if (BookedSeconds <= 0) {
        ReportNotMeasured("burst of 100,000 result lines");
        return 1;
    }
    std::printf("burst of 100,000 result lines, time to book all: %.3f s (goal <= %.1f s): %s\n", BookedSeconds,
                GoalSeconds, BookedSeconds <= GoalSeconds ? "met" : "MISSED");
    std::printf("burst of 100,000 result lines, longest event-loop wait: %.1f ms (goal <= %.0f ms): %s\n", LongestWaitMs,
                GoalWaitMs, LongestWaitMs <= GoalWaitMs ? "met" : "MISSED");
    return 0;
}
