// From an alert row's commit (by a connection in a thread of its own, as the strategy
// platform commits it from its own process) to its transaction line in the import file,
// through the program's core with the main window attached, driven by its own wake and
// timers: the alert file's wake (the file system reports the commit), the look at the
// data version every 20 ms behind it, and the table tick at a period of 1 s. Rows are
// committed at random moments, each some 50-300 ms after the previous row's line is out.
// Goals over 100 rows: a median of at most 5 ms and a 99th percentile of at most 15 ms.
//
// Printed beside it, the floor: a thread woken by the same mechanism (inotify on the
// alert file and its write-ahead journal) that reads the new row through SQLite's C
// interface and appends a line for it, under the same platform. And the idle cost:
// the CPU time the process spends in a minute of watching with nothing committed, with
// 100,000 rows in each alert table.
//
// The same is measured with transaction mail on ("Отправка транзакции") against a mail
// server that holds every message for 500 ms before it takes it in: a notification never
// holds back a line. The mails that reached the server while the rows were measured are
// counted too.

#include "bench/BenchCore.h"
#include "bench/BenchPlatform.h"
#include "bench/BenchReport.h"
#include "shell/ui/MainWindow.h"
#include "tests/support/SmtpTestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

const int Samples = 100;
const int PeriodMs = 1000;
const double GoalMedianMs = 5;
const double GoalP99Ms = 15;
const int MailDelayMs = 500;
const int IdleRows = 100000;
const int IdleSeconds = 10;

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// The latencies measured by each benchmark, the mails the slow server took in, the idle cost.
std::vector<double> MeasuredLatencies;
std::vector<double> MeasuredLatenciesWithMail;
std::vector<double> FloorLatencies;
qsizetype MailsDelivered = -1;
double IdleCpuPerMinute = -1;

double ProcessCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The next row is due some 50-300 ms after the previous row's line is out.
struct TDue {
    explicit TDue(int rows) : Ms(size_t(rows))
    {
        for (auto& due : Ms)
            due = -1;
        Ms[0] = 100;
    }
    std::vector<std::atomic<double>> Ms;
    QRandomGenerator Random{20081209};
    void Next(int row, double now)
    {
        if (row + 1 < int(Ms.size()))
            Ms[size_t(row + 1)] = now + 50 + Random.bounded(250);
    }
};

// Notes when each line reaches the import file: woken by inotify on the file, it counts
// the complete lines added, so that the time of a line is when it was written, not when
// the program had also done the work that follows the write (the bookkeeping commits).
class TLineArrivals {
public:
    TLineArrivals(const QString& path, const QElapsedTimer& clock, int lines, std::function<void(int, double)> arrived)
        : FClock(clock), FArrivedMs(size_t(lines)), FArrived(std::move(arrived))
    {
        for (auto& at : FArrivedMs)
            at = -1;
        FThread = std::thread([this, path, lines] { Run(path, lines); });
    }
    ~TLineArrivals()
    {
        FStop = true;
        FThread.join();
    }
    double ArrivedMs(int i) const { return FArrivedMs[size_t(i)]; }
    int Count() const { return FCount; }

private:
    void Run(const QString& path, int lines)
    {
        TLineCounter counter(path);
        const int before = counter.Count();
        const int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (notify < 0)
            return;
        if (inotify_add_watch(notify, path.toUtf8().constData(), IN_MODIFY) < 0) {
            close(notify);
            return;
        }
        char events[4096];
        while (!FStop && FCount < lines) {
            pollfd wait{notify, POLLIN, 0};
            if (poll(&wait, 1, 20) < 0)
                break;
            while (read(notify, events, sizeof events) > 0) {
            }
            const int now = std::min(counter.Count() - before, lines);
            const double at = double(FClock.nsecsElapsed()) / 1e6;
            for (; FCount < now; ++FCount) {
                FArrivedMs[size_t(FCount.load())] = at;
                FArrived(FCount, at);
            }
        }
        close(notify);
    }

    const QElapsedTimer& FClock;
    std::vector<std::atomic<double>> FArrivedMs;
    std::function<void(int, double)> FArrived;
    std::atomic<int> FCount{0};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

void Measure(benchmark::State& state, TBenchCore& bench, std::vector<double>& measured)
{
    TMainCore& core = *bench.Core;
    if (!core.timUpdateTable().Running() || core.timUpdateTable().Period() != PeriodMs
        || !core.timAlertsCheck().Running() || core.Watch().AlertsWake().Followed().isEmpty()) {
        state.SkipWithError("the table timer is not at 1 s, or the alert file is neither looked at nor followed");
        return;
    }
    TfmMain window(core);
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    TDue due(Samples);
    TPlatformThread platform(bench.AlertsPath, clock, Samples, [&](int i) { return due.Ms[size_t(i)].load(); },
                             [&](int i) { return due.Ms[size_t(i)] >= 0; });
    TLineArrivals arrivals(core.Settings().edtTRI, clock, Samples, [&](int row, double at) { due.Next(row, at); });
    QEventLoop loop;
    QTimer done;
    done.setInterval(10);
    QObject::connect(&done, &QTimer::timeout, &loop, [&] {
        if (arrivals.Count() == Samples || platform.Failed())
            loop.quit();
    });
    done.start();
    std::vector<double> latencies;
    for (auto _ : state) {
        QTimer::singleShot(60000 * 2, &loop, [&] { loop.quit(); }); // a stuck core ends the run
        loop.exec();
        for (int row = 0; row < arrivals.Count(); ++row)
            latencies.push_back(arrivals.ArrivedMs(row) - platform.CommittedMs(row));
        state.SetIterationTime(latencies.empty() ? 0 : Percentile(latencies, 0.5) / 1000);
    }
    if (int(latencies.size()) != Samples) {
        state.SkipWithError("not every committed row reached the import file");
        return;
    }
    measured = latencies;
    state.counters["median_ms"] = Percentile(latencies, 0.5);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
}

void SignalToLine(benchmark::State& state)
{
    TBenchCore bench(1, "[Quik]\r\nintTable=1\r\n");
    bench.StartWatching();
    Measure(state, bench, MeasuredLatencies);
}
BENCHMARK(SignalToLine)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void SignalToLineWithMail(benchmark::State& state)
{
    TSmtpTestServer server;
    TSmtpTestServer::TOptions slow;
    slow.Auth = QStringLiteral("optional");
    slow.DelayMs = MailDelayMs;
    const QString error = server.Start(slow);
    if (!error.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    TBenchCore bench(1, "[Quik]\r\nintTable=1\r\n");
    TSettings& s = bench.Core->Settings();
    s.edtSMTP = QStringLiteral("127.0.0.1");
    s.edtPort = server.PortText();
    s.chAuten = false;
    s.edtFromAddress = QStringLiteral("robot@zovrant.test");
    s.edtEmail1 = QStringLiteral("trader@zovrant.test");
    s.edtEmail2.clear();
    s.chSendTrans_Id = true;
    bench.StartWatching();
    Measure(state, bench, MeasuredLatenciesWithMail);
    MailsDelivered = server.Messages().size();
    state.counters["mails"] = double(MailsDelivered);
}
BENCHMARK(SignalToLineWithMail)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The floor: woken by inotify on the alert file and its write-ahead journal, it reads the
// rows above the last one seen through SQLite's C interface and appends a line for each
// to a file of its own, noting when each line was written.
class TFloorReader {
public:
    TFloorReader(const QString& alertsPath, const QString& linesPath, const QElapsedTimer& clock, int rows)
        : FClock(clock), FWrittenMs(size_t(rows))
    {
        for (auto& at : FWrittenMs)
            at = -1;
        FThread = std::thread([this, alerts = alertsPath.toUtf8(), lines = linesPath.toUtf8(), rows] {
            Run(alerts, lines, rows);
        });
    }
    ~TFloorReader()
    {
        FStop = true;
        FThread.join();
    }
    double WrittenMs(int i) const { return FWrittenMs[size_t(i)]; }
    int Written() const { return FWritten; }
    bool Failed() const { return FFailed; }

private:
    void Run(const QByteArray& alerts, const QByteArray& lines, int rows)
    {
        sqlite3* database = nullptr;
        sqlite3_stmt* select = nullptr;
        const int notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        FILE* out = std::fopen(lines.constData(), "ab");
        if (notify < 0 || !out
            || sqlite3_open_v2(alerts.constData(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(database, "SELECT ID, Symbol, [Order] FROM FilledOrders WHERE ID > ? ORDER BY ID",
                                  -1, &select, nullptr) != SQLITE_OK) {
            FFailed = true;
        } else {
            // The journal exists once a connection that may write has read the file in WAL mode.
            sqlite3_exec(database, "SELECT count(*) FROM FilledOrders", nullptr, nullptr, nullptr);
            inotify_add_watch(notify, alerts.constData(), IN_MODIFY);
            inotify_add_watch(notify, (alerts + "-wal").constData(), IN_MODIFY);
            qint64 lastId = 0;
            char events[4096];
            while (!FStop && FWritten < rows) {
                // Woken by the file system, or after 20 ms without a word from it (the
                // program's own periodic look).
                pollfd wait{notify, POLLIN, 0};
                if (poll(&wait, 1, 20) < 0)
                    break;
                while (read(notify, events, sizeof events) > 0) {
                }
                // The journal is written a moment before the commit shows: a wake that finds
                // nothing looks again as the program does, 1, 2, 4 and 8 ms later.
                const qint64 before = lastId;
                for (int look = 0; look <= 4 && lastId == before; ++look) {
                    if (look > 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1 << (look - 1)));
                    sqlite3_bind_int64(select, 1, lastId);
                    while (sqlite3_step(select) == SQLITE_ROW) {
                        lastId = sqlite3_column_int64(select, 0);
                        std::fprintf(out, "TRANS_ID=%lld;CLASSCODE=TQBR;SECCODE=%s;ACTION=NEW_ORDER;%s\r\n",
                                     static_cast<long long>(lastId),
                                     reinterpret_cast<const char*>(sqlite3_column_text(select, 1)),
                                     reinterpret_cast<const char*>(sqlite3_column_text(select, 2)));
                    }
                    sqlite3_reset(select);
                }
                std::fflush(out);
                const double now = double(FClock.nsecsElapsed()) / 1e6;
                for (int row = FWritten; row < rows && row < int(lastId); ++row) {
                    FWrittenMs[size_t(row)] = now;
                    ++FWritten;
                }
            }
        }
        sqlite3_finalize(select);
        sqlite3_close(database);
        if (out)
            std::fclose(out);
        if (notify >= 0)
            close(notify);
    }

    const QElapsedTimer& FClock;
    std::vector<std::atomic<double>> FWrittenMs;
    std::atomic<int> FWritten{0};
    std::atomic<bool> FFailed{false};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

void Floor(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString alerts = dir.filePath(QStringLiteral("Alerts.db"));
    CreateAlertDatabase(alerts);
    QElapsedTimer clock;
    clock.start();
    TDue due(Samples);
    TFloorReader reader(alerts, dir.filePath(QStringLiteral("floor.tri")), clock, Samples);
    TPlatformThread platform(alerts, clock, Samples, [&](int i) { return due.Ms[size_t(i)].load(); },
                             [&](int i) { return due.Ms[size_t(i)] >= 0; });
    std::vector<double> latencies;
    for (auto _ : state) {
        QElapsedTimer waited;
        waited.start();
        while (int(latencies.size()) < Samples && !reader.Failed() && !platform.Failed()
               && waited.elapsed() < 120000) {
            const int row = int(latencies.size());
            if (reader.Written() > row && platform.CommittedMs(row) >= 0) {
                latencies.push_back(reader.WrittenMs(row) - platform.CommittedMs(row));
                due.Next(row, double(clock.nsecsElapsed()) / 1e6);
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        state.SetIterationTime(latencies.empty() ? 0 : Percentile(latencies, 0.5) / 1000);
    }
    if (int(latencies.size()) != Samples) {
        state.SkipWithError("the floor did not see every row");
        return;
    }
    FloorLatencies = latencies;
    state.counters["median_ms"] = Percentile(latencies, 0.5);
    state.counters["p99_ms"] = Percentile(latencies, 0.99);
}
BENCHMARK(Floor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A minute of watching, nothing committed, 100,000 rows in each alert table: the CPU time
// of the whole process (the core, the window, SQLite) over IdleSeconds, per minute.
void IdleWatching(benchmark::State& state)
{
    TBenchCore bench(1, "[Quik]\r\nintTable=1\r\n");
    {
        TBenchConnection platform(bench.AlertsPath);
        for (const QString& insert : {FilledInsert(), ActiveInsert(), CanceledInsert(), OpenPositionInsert()})
            platform.Rows(insert, QList<QVariantList>(IdleRows));
    }
    bench.StartWatching();
    TfmMain window(*bench.Core);
    window.resize(1200, 800);
    window.show();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, [&] { loop.quit(); }); // the start's own work settles
    loop.exec();
    for (auto _ : state) {
        const double before = ProcessCpuSeconds();
        QTimer::singleShot(IdleSeconds * 1000, &loop, [&] { loop.quit(); });
        loop.exec();
        IdleCpuPerMinute = (ProcessCpuSeconds() - before) * 60 / IdleSeconds;
        state.SetIterationTime(IdleSeconds);
    }
    state.counters["cpu_s_per_min"] = IdleCpuPerMinute;
}
BENCHMARK(IdleWatching)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void Report(const char* what, const std::vector<double>& latencies)
{
    if (latencies.empty()) {
        ReportNotMeasured(what);
        return;
    }
    const double median = Percentile(latencies, 0.5);
    const double p99 = Percentile(latencies, 0.99);
    std::printf("%s: median %.2f ms, 99th percentile %.2f ms over %zu rows (max %.2f), table period 1 s "
                "(goals: median <= %.0f ms, 99th percentile <= %.0f ms): %s\n",
                what, median, p99, latencies.size(), *std::max_element(latencies.begin(), latencies.end()),
                GoalMedianMs, GoalP99Ms, median <= GoalMedianMs && p99 <= GoalP99Ms ? "met" : "MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    TRecordingReporter reporter;
    RunRecorded(argc, argv, reporter);
    Report("signal to line, window attached", MeasuredLatencies);
    if (!FloorLatencies.empty())
        std::printf("floor (inotify wake, SQLite C interface read, one line appended): median %.2f ms, "
                    "99th percentile %.2f ms over %zu rows\n",
                    Percentile(FloorLatencies, 0.5), Percentile(FloorLatencies, 0.99), FloorLatencies.size());
    if (IdleCpuPerMinute >= 0)
        std::printf("idle watching, %d rows per alert table, window attached: %.3f CPU-seconds a minute\n",
                    IdleRows, IdleCpuPerMinute);
    if (MailsDelivered >= 0)
        std::printf("with transaction mail on: %lld of %d mails taken in by the server (%d ms each) "
                    "while the rows were measured\n",
                    static_cast<long long>(MailsDelivered), Samples, MailDelayMs);
    Report(QStringLiteral("signal to line, transaction mail on, mail server answering in %1 ms")
               .arg(MailDelayMs).toUtf8().constData(),
           MeasuredLatenciesWithMail);
    return 0;
}
