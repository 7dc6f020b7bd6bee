// Each transaction's hop times (alert row read, line in the import file, the terminal's
// first answer, its final result), their latency over a period and the run, and the
// strategy orders raised while some of their accounts have not reached a final status.
// The program's core runs on SQLite files (and through ODBC, as an Access file would be
// reached) against the paper terminal or against result lines the test writes itself.
// Every step waits for a condition, never for a stretch of time; the clock is the test's.

#include "base/CodePage.h"
#include "shell/MainCore.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestEnvironment.h"
#include "tools/SimulatorReady.h"
#include "tools/seed/DemoSeed.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>

namespace {

// Checks the hop-time pieces alone and then through a whole core: the histogram's percentile
// bounds, how long the recorder holds a transaction, the bridge's four time columns and what
// happens without them, the raising of unfinished strategy orders, and the logging of a bad Watch
// setting. HopsFixture builds a core over temporary databases, writing an ini file before
// construction, and starts the terminal and platform simulators from kTools, the tool folder fixed
// at build time. Time moves only when a test adds to Env.Clock: TickUntil adds 3 ms before each
// table tick, and Answer runs one tick after appending a result line. The straggler cases run
// several orders in one core, so they compare log and error counts with counts taken before each
// order.
const QString kTools = QStringLiteral(ZOVRANT_TOOLS_DIR);

// Each case gives a low and high bound for P50 and P99 instead of one value. Below a second the
// bounds are equal, so the percentile must be exact. For 1 to 100 s the high bound allows 1%: P50
// may be 50000 to 50500 (500 is 1% of 50000), and P99 may be 99000 to 99990 (99000 × 1.01). Max is
// always exact.
TEST(HopHistogramTest, PercentilesAreExactBelowASecondAndAtMostOnePercentHighAbove)
{
    struct TCase {
        const char* Name;
        QList<qint64> Values;
        qint64 P50Low, P50High, P99Low, P99High, Max;
    };
    QList<qint64> hundred;
    for (qint64 v = 1; v <= 100; ++v)
        hundred << v;
    QList<qint64> slow;
    for (qint64 v = 1; v <= 100; ++v)
        slow << v * 1000; // 1 s to 100 s
    // The "shuffled" case feeds the values in reverse order, so Add must not rely on sorted input.
    // With -5, 0, 2 the negative value counts as 0, so the sorted values are 0, 0, 2 and the
    // median is 0. In "one slow among fast" P99 of five values lands on the single 250000.
    const TCase cases[] = {
        {"none", {}, 0, 0, 0, 0, 0},
        {"one", {7}, 7, 7, 7, 7, 7},
        {"1 to 100 ms, shuffled", {hundred.rbegin(), hundred.rend()}, 50, 50, 99, 99, 100},
        {"1 to 100 s", slow, 50000, 50500, 99000, 99990, 100000},
        {"one slow among fast", {3, 3, 3, 3, 250000}, 3, 3, 250000, 250000, 250000},
        {"negative counts as 0", {-5, 0, 2}, 0, 0, 2, 2, 2},
    };
    for (const TCase& c : cases) {
        // A fresh histogram for each case, so counts from one case never leak into the next.
        THopHistogram histogram;
        for (const qint64 v : c.Values)
            histogram.Add(v);
        const THopSummary s = histogram.Summary();
        EXPECT_EQ(s.Count, c.Values.size()) << c.Name;
        EXPECT_GE(s.P50, c.P50Low) << c.Name;
        EXPECT_LE(s.P50, c.P50High) << c.Name;
        EXPECT_GE(s.P99, c.P99Low) << c.Name;
        EXPECT_LE(s.P99, c.P99High) << c.Name;
        EXPECT_EQ(s.Max, c.Max) << c.Name;
    }
}

// Worked trace on t0: seen at t0-40 (Queued returns that given time), written at t0+5, first
// answer at t0+15, final status 3 at t0+35. Statuses 0 and 1 leave Done unset. The run maxima
// follow: 5-(-40)=45, 15-5=10, 35-15=20 and 35-(-40)=75.
TEST(HopRecorderTest, KeepsATransactionOnlyUntilItIsDoneAndStaysBounded)
{
    TTestEnvironment env;
    THopRecorder hops(env.Environment);
    const qint64 t0 = env.Clock.toMSecsSinceEpoch();
    EXPECT_EQ(hops.Queued(1, t0 - 40), t0 - 40);
    env.Clock = env.Clock.addMSecs(5);
    hops.Written(1);
    env.Clock = env.Clock.addMSecs(10);
    THopTimes times = hops.Answered(1, 0);
    EXPECT_EQ(times.Accepted, t0 + 15);
    EXPECT_FALSE(times.Done);
    env.Clock = env.Clock.addMSecs(20);
    times = hops.Answered(1, 1); // not final: nothing new
    EXPECT_FALSE(times.Done);
    times = hops.Answered(1, 3);
    EXPECT_EQ(times.Accepted, t0 + 15); // the first answer's time stays
    EXPECT_EQ(times.Done, t0 + 35);
    // Finished removes the done transaction, which is why Held drops to 0 while its four hops stay
    // counted in the run summary.
    hops.Finished(1);
    EXPECT_EQ(hops.Held(), 0);
    const TLatencySummary run = hops.RunSummary();
    EXPECT_EQ(run[size_t(THop::SeenWritten)].Max, 45);
    EXPECT_EQ(run[size_t(THop::WrittenAccepted)].Max, 10);
    EXPECT_EQ(run[size_t(THop::AcceptedDone)].Max, 20);
    EXPECT_EQ(run[size_t(THop::SeenDone)].Max, 75);

    // A transaction never answered is let go once the newest fill the bound.
    for (qint32 id = 10; id < 10 + THopRecorder::HeldLimit + 5; ++id)
        hops.Queued(id, 0);
    // Ids 10 up to HeldLimit+14 were queued and none was answered. Only the newest HeldLimit stay
    // held, so the five oldest (10 to 14) are dropped, and the last id is still there.
    EXPECT_EQ(hops.Held(), THopRecorder::HeldLimit);
    EXPECT_FALSE(hops.Times(10));
    EXPECT_TRUE(hops.Times(10 + THopRecorder::HeldLimit + 4));
    // Taken back or dropped: forgotten and never counted.
    hops.Forget(10 + THopRecorder::HeldLimit + 4);
    EXPECT_FALSE(hops.Times(10 + THopRecorder::HeldLimit + 4));
    // Only transaction 1 reached a final status, so dropped and forgotten transactions leave
    // SeenDone at one.
    EXPECT_EQ(hops.RunSummary()[size_t(THop::SeenDone)].Count, 1);
}

// The core on the demo's desk (SBER, three active clients C1..C3, group mode, orders
// placed in advance), the terminal's files in the folder "quik".
class HopsFixture : public ::testing::TestWithParam<TTestEngine> {
protected:
    // Supplies the test clock that the core reads, and Errors, where message boxes are collected.
    TTestEnvironment Env;
    TTestDatabases Bases{GetParam()};
    // The core's program folder: SetUp writes Zovrant.ini here before the core is built, because
    // the constructor reads it.
    QTemporaryDir ProgramDir;
    // Declared before Core, so it is constructed first and destroyed after the core, which is
    // given a reference to it.
    TOperationLog Log{Env.Environment};
    std::unique_ptr<TMainCore> Core;
    // Started only by StartTerminal; TearDown kills it and waits so the process ends before the
    // test finishes.
    QProcess Terminal;

    QString Quik(const QString& name) const { return Bases.FilePath(QStringLiteral("quik/") + name); }

    // The quik folder must exist before StartTerminal passes its control path. The 00:00:00 to
    // 23:59:59 window keeps any test-clock time inside the watch hours. The bridge is seeded after
    // the settings point at the test files.
    void SetUp() override
    {
        QDir(Bases.Folder()).mkdir(QStringLiteral("quik"));
        Log.OpenFile(Bases.FilePath(QStringLiteral("Zovrant.log")));
        WriteWholeFile(QDir(ProgramDir.path()).filePath(QStringLiteral("Zovrant.ini")),
                       "[Quik]\r\nQuikConnectTimeOut=0\r\n");
        Core = std::make_unique<TMainCore>(Env.Environment, Log, ProgramDir.path() + QLatin1Char('/'));
        TSettings& s = Core->Settings();
        PointAtTestFiles(s, Bases);
        s.edtTime1 = QStringLiteral("00:00:00");
        s.edtTime2 = QStringLiteral("23:59:59");
        s.rgpPositionSize = 0;
        s.rgpFilled = 0;
        s.rgpSingleMulti = 1;
        SeedDemoBridge(Bases.BridgePath(), 3);
    }

    void TearDown() override
    {
        Terminal.kill();
        Terminal.waitForFinished();
    }

    // Uses ASSERT inside a void helper, which returns only from the helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void Connect()
    {
        Core->Watch().StartUp();
        Core->Watch().actConnectToBaseExecute();
        ASSERT_TRUE(Core->DatMod().conQuikData().Connected());
    }

    void StartTerminal()
    {
        // The simulator gets the core's own TRI, TRO and info-log paths, so it reads the files the
        // core writes. Its 20 ms delay and 10 ms poll are real time in a separate process, not the
        // test's clock.
        Terminal.start(kTools + QStringLiteral("/zovrant-terminal-sim"),
                       {QStringLiteral("--tri"), Core->Settings().edtTRI, QStringLiteral("--tro"), Core->Settings().edtTRO,
                        QStringLiteral("--info-log"), Core->Settings().edtInfoLog, QStringLiteral("--control"),
                        Quik(QStringLiteral("control")), QStringLiteral("--delay-ms"), QStringLiteral("20"),
                        QStringLiteral("--poll-ms"), QStringLiteral("10")});
        // An empty string means the ready line came; any other text is the reason the start
        // failed.
        const QString error = WaitForReadyLine(Terminal);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    void Platform(const QString& script)
    {
        const QString path = Bases.FilePath(QStringLiteral("script.txt"));
        // The two set lines come before the test's script, so each script only needs the alert
        // line.
        WriteWholeFile(path, (QStringLiteral("set | workspace | C:\\Omega\\Demo.wsp\nset | system | Trend(5,10)\n") + script).toUtf8());
        QProcess platform;
        platform.start(kTools + QStringLiteral("/zovrant-platform-sim"),
                       {QStringLiteral("--db"), Bases.AlertsPath(), QStringLiteral("--script"), path});
        ASSERT_TRUE(WaitForReadyLine(platform).isEmpty());
        // Waits up to 30000 ms for the platform to finish writing alerts; on a nonzero exit its
        // stderr is shown.
        ASSERT_TRUE(platform.waitForFinished(30000));
        ASSERT_EQ(platform.exitCode(), 0) << platform.readAllStandardError().toStdString();
    }

    // Table ticks, each a few milliseconds later on the test's clock, until the condition holds.
    bool TickUntil(const std::function<bool()>& condition)
    {
        // Each try moves the clock 3 ms before the tick. Times recorded in different ticks
        // therefore differ, which the later done > seen check relies on.
        return WaitUntil([&] {
            Env.Clock = Env.Clock.addMSecs(3);
            Core->RunGuarded([this] { Core->Watch().timTable(); });
            return condition();
        });
    }
    int Count(const QString& where)
    {
        // The where text is appended as it stands, so callers pass complete SQL conditions.
        return Bases.Scalar(Bases.BridgePath(), QStringLiteral("SELECT COUNT(*) FROM tOrderNumber WHERE ") + where).toInt();
    }
    QStringList LogLinesWith(const QString& text) const
    {
        return LogLinesOf(Log).filter(text);
    }
    bool HopColumnsInReport()
    {
        // Looks at seen_ms on the core's own connection only. The other tests add or drop all four
        // time columns together.
        return Core->DatMod().conQuikData().Database().record(QStringLiteral("tOrderNumber")).contains(QStringLiteral("seen_ms"));
    }
};

// A subclass for each suite, so each one can be instantiated with its own list of engines.
class HopTimesTest : public HopsFixture {};

TEST_P(HopTimesTest, ASignalThroughThePaperTerminalGetsItsHopTimesInOrderWithinTheTestClock)
{
    ASSERT_NO_FATAL_FAILURE(StartTerminal());
    ASSERT_NO_FATAL_FAILURE(Connect());
    ASSERT_TRUE(HopColumnsInReport()); // made by create-bridge
    Core->Watch().actStartWatchExecute();
    ASSERT_TRUE(Core->Watch().Watching());
    const qint64 start = Env.Clock.toMSecsSinceEpoch();

    Platform(QStringLiteral("active | e1 | LE | Buy 10 at 250.50 Limit\n"));
    // Three rows with status 3 means every account C1..C3 reached a final status.
    ASSERT_TRUE(TickUntil([this] { return Count(QStringLiteral("status = 3")) == 3; }));
    const qint64 end = Env.Clock.toMSecsSinceEpoch();

    QSqlDatabase bridge = Core->DatMod().conQuikData().Database();
    QSqlQuery rows(bridge);
    // Columns 1 to 4 are in hop order (seen, written, accepted, done). Each must be set, no
    // earlier than the one before it (starting from start), and no later than end.
    ASSERT_TRUE(rows.exec(QStringLiteral("SELECT code, seen_ms, written_ms, accepted_ms, done_ms FROM tOrderNumber ORDER BY trans_id")));
    int seen = 0;
    while (rows.next()) {
        ++seen;
        const QString code = rows.value(0).toString();
        qint64 previous = start;
        for (int column = 1; column <= 4; ++column) {
            ASSERT_FALSE(rows.value(column).isNull()) << code.toStdString() << " column " << column;
            const qint64 time = rows.value(column).toLongLong();
            EXPECT_GE(time, previous) << code.toStdString() << " column " << column;
            EXPECT_LE(time, end) << code.toStdString() << " column " << column;
            previous = time;
        }
        // The answer comes in a later tick than the one that read the row.
        EXPECT_GT(rows.value(4).toLongLong(), rows.value(1).toLongLong()) << code.toStdString();
    }
    EXPECT_EQ(seen, 3);

    // Counted in the run's latency, and no longer held once done.
    const TLatencySummary run = Core->RunLatency();
    // Each hop counted the three transactions, and none can be longer than the whole run measured
    // on the test clock.
    for (int hop = 0; hop < HopCount; ++hop) {
        EXPECT_EQ(run[size_t(hop)].Count, 3) << hop;
        EXPECT_LE(run[size_t(hop)].Max, end - start) << hop;
    }
    EXPECT_EQ(Core->Hops().Held(), 0);

    // The period's line once LatencyMinutes have passed, not before, and once.
    Core->CheckSignals();
    EXPECT_TRUE(LogLinesWith(QStringLiteral("Задержки транзакций")).isEmpty());
    Env.Clock = Env.Clock.addSecs(15 * 60);
    Core->CheckSignals();
    Core->CheckSignals();
    const QStringList lines = LogLinesWith(QStringLiteral("Задержки транзакций за 15 мин: прочтение→запись: 3 шт."));
    ASSERT_EQ(lines.size(), 1) << LogLinesOf(Log).join(QLatin1Char('\n')).toStdString();
    for (int hop = 0; hop < HopCount; ++hop)
        EXPECT_TRUE(lines[0].contains(HopName(THop(hop)) + QStringLiteral(": 3 шт."))) << lines[0].toStdString();
}

// Only the SQLite engine runs this suite.
INSTANTIATE_TEST_SUITE_P(Engines, HopTimesTest, ::testing::Values(TTestEngine::Sqlite),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

class NoHopColumnsTest : public HopsFixture {};

TEST_P(NoHopColumnsTest, ABridgeWithoutTheColumnsWorksAndKeepsTheTimesInMemory)
{
    const QStringList columns{QStringLiteral("seen_ms"), QStringLiteral("written_ms"), QStringLiteral("accepted_ms"),
                              QStringLiteral("done_ms")};
    // The column names are bracket-quoted in the DROP statement; each column is dropped in a
    // separate statement.
    const auto dropColumns = [&] {
        for (const QString& column : columns)
            Bases.Exec(Bases.BridgePath(), QStringLiteral("ALTER TABLE tOrderNumber DROP COLUMN [%1]").arg(column));
    };
    ASSERT_NO_FATAL_FAILURE(StartTerminal());
    // With ODBC the columns are dropped before connecting. With SQLite, connecting adds them, so
    // they are dropped afterwards and the connection and bridge tables are reopened to bring the
    // core back to a schema without them.
    if (GetParam() == TTestEngine::Odbc) {
        // An Access or ODBC bridge keeps the columns its owner gave it: none here.
        dropColumns();
        ASSERT_NO_FATAL_FAILURE(Connect());
    } else {
        // A SQLite file gets them at connection; one opened without that step lacks them.
        ASSERT_NO_FATAL_FAILURE(Connect());
        dropColumns();
        Core->DatMod().conQuikData().Close();
        Core->DatMod().conQuikData().Open(Bases.BridgeSource());
        Core->DatMod().OpenBridgeTables();
    }
    ASSERT_FALSE(HopColumnsInReport());
    Core->Watch().actStartWatchExecute();
    ASSERT_TRUE(Core->Watch().Watching());

    Platform(QStringLiteral("active | e1 | LE | Buy 10 at 250.50 Limit\n"));
    // Requires order_number > 0 as well as status 3, so every account's order number was read back
    // without the time columns.
    ASSERT_TRUE(TickUntil([this] { return Count(QStringLiteral("status = 3 AND order_number > 0")) == 3; }))
        << LogLinesOf(Log).join(QLatin1Char('\n')).toStdString() << Env.Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Env.Errors.isEmpty()) << Env.Errors.join(QLatin1Char('\n')).toStdString();
    // The three transactions still reach the run latency, and none stays held, so the times were
    // kept in memory only.
    EXPECT_EQ(Core->RunLatency()[size_t(THop::SeenDone)].Count, 3);
    EXPECT_EQ(Core->Hops().Held(), 0);
}

// Runs on both SQLite and ODBC; the branch above depends on the engine.
INSTANTIATE_TEST_SUITE_P(Engines, NoHopColumnsTest, ::testing::Values(TTestEngine::Sqlite, TTestEngine::Odbc),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

// A strategy order dispatched to C1..C3 by hand; the terminal's answers are lines the test
// appends to the result file.
class StragglersTest : public HopsFixture {
protected:
    qint32 TransIdOf(qint64 id, const QString& code)
    {
        // The trans_id given to one account's row of a dispatched order; the test's answer lines
        // must carry it to be matched.
        return Bases.Scalar(Bases.BridgePath(), QStringLiteral("SELECT trans_id FROM tOrderNumber WHERE id_order = ? AND code = ?"),
                            {id, code})
            .toInt();
    }
    void Answer(qint64 id, const QString& code, int status, qint64 orderNumber)
    {
        QFile tro(Core->Settings().edtTRO);
        ASSERT_TRUE(tro.open(QIODevice::Append));
        // One answer line in the result file's format. After appending it, one table tick runs so
        // the core reads the line at once, without the clock moving.
        tro.write(QStringLiteral("TRANS_ID=%1;STATUS=%2;TRANS_NAME=\"new\";DESCRIPTION=\"\";ORDER_NUMBER=%3;\r\n")
                      .arg(TransIdOf(id, code))
                      .arg(status)
                      .arg(orderNumber)
                      .toLatin1());
        tro.close();
        Core->RunGuarded([this] { Core->Watch().timTable(); });
    }
    static TOmegaOrder Entry(qint64 id)
    {
        TOmegaOrder order;
        order.Id = id;
        order.Symbol = QStringLiteral("SBER");
        order.OrderType = QStringLiteral("LE");
        order.Order = QStringLiteral("Buy 10 at 250.50 Limit");
        order.System = QStringLiteral("Trend");
        order.Workspace = QStringLiteral("C:\\Omega\\Demo.wsp");
        return order;
    }
    // The two filters never match the same line: raised lines continue "за", completion lines
    // continue "через".
    QStringList Raised() const { return LogLinesOf(Log).filter(QStringLiteral("не дошёл до итога")); }
    QStringList Completed() const { return LogLinesOf(Log).filter(QStringLiteral("дошёл до итога через")); }
};

TEST_P(StragglersTest, OneRejectedOneNeverAnsweredIsRaisedOnceAndItsEndOnce)
{
    struct TCase {
        const char* Name;
        int LastStatus;     // C3's final answer
        QString Completion; // what the completion line says of the accounts
    };
    // Both cases run in one core with increasing order ids, so every count below is compared with
    // the count taken before that order.
    const TCase cases[] = {
        {"C3 executed at last", 3, QStringLiteral("Исполнены: C1, C3. Отклонены: C2.")},
        {"C3 rejected at last", 4, QStringLiteral("Исполнены: C1. Отклонены: C2, C3.")},
    };
    ASSERT_NO_FATAL_FAILURE(Connect());
    qint64 id = 1;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const qsizetype raisedBefore = Raised().size();
        const qsizetype completedBefore = Completed().size();
        const qsizetype boxesBefore = Env.Errors.size();
        // Dispatched here: the clock of the dispatch is when the order counts as seen.
        Core->Dispatcher().ProcessOrder(Entry(id), &TOrderBuilder::NewOrder, false);
        ASSERT_EQ(Count(QStringLiteral("id_order = %1").arg(id)), 3);
        // C1 answers 0 and then 3 with an order number, and C2 is rejected with 4, so only C3 is
        // left without a final answer.
        Answer(id, QStringLiteral("C1"), 0, 0);
        Answer(id, QStringLiteral("C1"), 3, 500 + id);
        Answer(id, QStringLiteral("C2"), 4, 0);

        // 9999 ms is just under the 10 s the message names; the next 1 ms reaches 10000 ms and the
        // order is raised. The call 30 s later must not raise it a second time.
        Env.Clock = Env.Clock.addMSecs(9999);
        Core->CheckSignals();
        EXPECT_EQ(Raised().size(), raisedBefore) << "raised before StragglerSeconds";
        Env.Clock = Env.Clock.addMSecs(1);
        Core->CheckSignals();
        Env.Clock = Env.Clock.addSecs(30);
        Core->CheckSignals();
        const QStringList raised = Raised().mid(raisedBefore);
        ASSERT_EQ(raised.size(), 1);
        EXPECT_TRUE(raised[0].contains(QStringLiteral("Ордер # %1 из таблицы ActiveOrders не дошёл до итога за 10 с: "
                                                      "ждут счета 1 из 3. Нет ответа Quik: C3. Отклонены: C2.")
                                           .arg(id)))
            << raised[0].toStdString();
        // Raising also adds one message box, and no completion line appears yet.
        ASSERT_EQ(Env.Errors.size(), boxesBefore + 1); // the box
        EXPECT_EQ(Completed().size(), completedBefore);

        // C3's final answer is sent, then sent again. Exactly one completion line and one more box
        // must follow, and the order must no longer be followed.
        Answer(id, QStringLiteral("C3"), c.LastStatus, c.LastStatus == 3 ? 600 + id : 0);
        Core->CheckSignals();
        Answer(id, QStringLiteral("C3"), c.LastStatus, c.LastStatus == 3 ? 600 + id : 0); // a repeated line
        const QStringList completed = Completed().mid(completedBefore);
        ASSERT_EQ(completed.size(), 1);
        EXPECT_TRUE(completed[0].contains(QStringLiteral("Ордер # %1 из таблицы ActiveOrders").arg(id)));
        EXPECT_TRUE(completed[0].endsWith(c.Completion)) << completed[0].toStdString();
        EXPECT_EQ(Env.Errors.size(), boxesBefore + 2);
        EXPECT_EQ(Core->Stragglers().Followed(), 0);
        ++id;
    }
}

TEST_P(StragglersTest, AnOrderCompleteInTimeOrWithTheCheckOffIsNeverRaised)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Complete within the time: followed no longer, nothing said.
    Core->Dispatcher().ProcessOrder(Entry(1), &TOrderBuilder::NewOrder, false);
    // Each answer's order number is 700 plus that account's trans_id, so the three numbers differ.
    // All three are final before any check runs, so nothing is left to follow.
    for (const QString& code : {QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C3")})
        Answer(1, code, 3, 700 + TransIdOf(1, code));
    EXPECT_EQ(Core->Stragglers().Followed(), 0);
    // The check off: an order left waiting is not raised.
    Core->Settings().StragglerSeconds = 0;
    Core->Dispatcher().ProcessOrder(Entry(2), &TOrderBuilder::NewOrder, false);
    Env.Clock = Env.Clock.addSecs(3600);
    Core->CheckSignals();
    EXPECT_TRUE(Raised().isEmpty());
    EXPECT_TRUE(Completed().isEmpty());
    EXPECT_TRUE(Env.Errors.isEmpty()) << Env.Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Core->Stragglers().Followed(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, StragglersTest, ::testing::Values(TTestEngine::Sqlite),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

// StragglerSeconds=-3 is rejected when the core is built. This gives one log line with the
// section, key and quoted value, and one box. LatencyMinutes=15 adds no box, since exactly one is
// expected.
TEST(WatchSettingsTest, ABadValueIsToldInTheLogWithItsKeyAndValue)
{
    TTestEnvironment env;
    QTemporaryDir folder;
    TOperationLog log{env.Environment};
    WriteWholeFile(QDir(folder.path()).filePath(QStringLiteral("Zovrant.ini")),
                   "[Watch]\r\nStragglerSeconds=-3\r\nLatencyMinutes=15\r\n");
    TMainCore core(env.Environment, log, folder.path() + QLatin1Char('/'));
    const QStringList lines = LogLinesOf(log).filter(QStringLiteral("раздел [Watch], ключ StragglerSeconds: значение \"-3\""));
    EXPECT_EQ(lines.size(), 1) << LogLinesOf(log).join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(env.Errors.size(), 1);
    EXPECT_TRUE(env.Errors[0].contains(QStringLiteral("StragglerSeconds")));
}

} // namespace
