// The kill switch: which orders of the transaction report still rest, the queued lines
// it takes back, the block on new orders until trading resumes, and the whole command
// against the paper terminal, which keeps its orders and so tells what was really
// withdrawn. Every step waits for a condition, never for a stretch of time.

#include "base/CodePage.h"
#include "data/RestingOrders.h"
#include "shell/MainCore.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestEnvironment.h"
#include "tools/SimulatorReady.h"
#include "tools/seed/DemoSeed.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Folder of the simulator executables, fixed at build time by the ZOVRANT_TOOLS_DIR macro;
// StartTerminal and Platform start their programs from here.
const QString kTools = QStringLiteral(ZOVRANT_TOOLS_DIR);

// Builds a report row whose strategy order id is 10 plus the transaction id, so two rows of one
// case never share an order id: in the "withdrawn" case rows 0 and 1 carry ids 10 and 11 and still
// pair, which shows resting orders are matched by client and order number, not by strategy order.
TReportEntry Row(qint32 transId, const QString& code, std::optional<qint32> status, qint64 number)
{
    return TReportEntry{transId, 10 + transId, false, code, status, number};
}

// Reduces RestingOrders to the transaction ids of the rows it returns, in its order, so each case
// compares against a plain list.
QList<qint32> RestingTransIds(const QList<TReportEntry>& report)
{
    QList<qint32> ids;
    for (const TRestingOrder& order : RestingOrders(report))
        ids << order.TransId;
    return ids;
}

TEST(RestingOrdersTest, ReportRowsTellWhichOrdersStillRest)
{
    struct TCase {
        const char* Name;
        QList<TReportEntry> Report;
        QList<qint32> Resting;
    };
    // Traced from the table: a row with a nonzero number and status 0 or 3 rests until a later row
    // of the same number and client code has status 3 or 4, the code compared without case ("C1"
    // and "c1"); a later row with status 0, or with status 3 but number 0, leaves it resting. In
    // the last case 510 is withdrawn for C2, so rows 0 and 2 remain.
    const TCase cases[] = {
        {"numbered and registered", {Row(0, "C1", 3, 501)}, {0}},
        {"sent, not yet numbered", {Row(0, "C1", 0, 0), Row(1, "C1", std::nullopt, 0)}, {}},
        {"numbered before the final answer", {Row(0, "C1", 0, 502)}, {0}},
        {"refused by the terminal", {Row(0, "C1", 4, 503)}, {}},
        {"withdrawn", {Row(0, "C1", 3, 504), Row(1, "C1", 3, 504)}, {}},
        {"withdrawal refused: filled or gone", {Row(0, "C1", 3, 505), Row(1, "c1", 4, 505)}, {}},
        {"withdrawal not answered yet", {Row(0, "C1", 3, 506), Row(1, "C1", 0, 506)}, {0}},
        {"withdrawal sent, number not reported", {Row(0, "C1", 3, 507), Row(1, "C1", 3, 0)}, {0}},
        {"same number, other client", {Row(0, "C1", 3, 508), Row(1, "C2", 3, 508)}, {0, 1}},
        {"several orders, one withdrawn",
         {Row(0, "C1", 3, 509), Row(1, "C2", 3, 510), Row(2, "C3", 3, 511), Row(3, "C2", 3, 510)},
         {0, 2}},
    };
    // Each failure is reported under its case's name, so it points at the scenario.
    for (const TCase& c : cases)
        EXPECT_EQ(RestingTransIds(c.Report), c.Resting) << c.Name;
}

// The same reduction as RestingTransIds, for NewOrdersAwaitingNumber.
QList<qint32> AwaitingTransIds(const QList<TReportEntry>& report)
{
    QList<qint32> ids;
    for (const TReportEntry& entry : NewOrdersAwaitingNumber(report))
        ids << entry.TransId;
    return ids;
}

TEST(RestingOrdersTest, NewOrdersStillWaitingForTheirNumberAreTold)
{
    // Rows of strategy order 7 unless said otherwise.
    const auto row = [](qint32 transId, const char* code, std::optional<qint32> status, qint64 number,
                        qint64 idOrder = 7, bool filled = false) {
        // The same shape as Row, but the order id and filled flag are chosen per case, since these
        // decide which rows belong to one order.
        return TReportEntry{transId, idOrder, filled, QString::fromLatin1(code), status, number};
    };
    struct TCase {
        const char* Name;
        QList<TReportEntry> Report;
        QList<qint32> Awaiting;
    };
    // Traced from the table: a row with number 0 and no status, status 0 or status 1 still awaits;
    // status 2 or 4 ends the wait. A pending row after a numbered row of the same order id, filled
    // flag and client (case ignored) is taken as that order's withdrawal, judged by place in the
    // list, not by transaction id: in the 603 case row 0 follows row 5 and is not awaited. Once
    // the earlier order is withdrawn (two numbered 606 rows) or refused, a further row is a new
    // order again.
    const TCase cases[] = {
        {"line out, no answer", {row(1, "C1", std::nullopt, 0)}, {1}},
        {"taken, number not told yet", {row(1, "C1", 0, 0), row(2, "C2", 1, 0)}, {1, 2}},
        {"numbered", {row(1, "C1", 0, 601)}, {}},
        {"refused or dropped from the queue", {row(1, "C1", 4, 0), row(2, "C2", 2, 0)}, {}},
        {"its withdrawal not answered either", {row(1, "C1", 3, 602), row(2, "c1", std::nullopt, 0)}, {}},
        {"a withdrawal booked before the new order's place in the file",
         {row(5, "C1", 3, 603), row(0, "C1", std::nullopt, 0)}, {}},
        {"same id, other table", {row(1, "C1", 3, 604), row(2, "C1", std::nullopt, 0, 7, true)}, {2}},
        {"one client answered, one not", {row(1, "C1", 3, 605, 8), row(2, "C2", std::nullopt, 0, 8)}, {2}},
        {"the id handed out again after the order was withdrawn",
         {row(1, "C1", 3, 606), row(2, "C1", 3, 606), row(3, "C1", 0, 0)}, {3}},
        {"the id handed out again after the order was refused", {row(1, "C1", 4, 0), row(2, "C1", std::nullopt, 0)}, {2}},
        {"the id handed out again while the order rests", {row(1, "C1", 3, 607), row(2, "C1", std::nullopt, 0)}, {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(AwaitingTransIds(c.Report), c.Awaiting) << c.Name;
}

// The program's core on test databases seeded with the demo's desk (SBER, three active
// clients), the terminal's files in the folder "quik".
class KillSwitchTest : public ::testing::Test {
protected:
    // Declared first because Log and Core are built from its environment and members are
    // constructed in declaration order; Env.Errors collects the error boxes checked below.
    TTestEnvironment Env;
    TTestDatabases Bases;
    // Program folder holding Zovrant.ini; the core gets its path with a trailing slash.
    QTemporaryDir ProgramDir;
    TOperationLog Log{Env.Environment};
    // Made in SetUp, only after the ini file has been written into ProgramDir.
    std::unique_ptr<TMainCore> Core;
    // The paper terminal simulator; only the withdrawal tests start it, while TearDown stops it in
    // every test.
    QProcess Terminal;

    // Path of a terminal file inside the "quik" folder that SetUp creates.
    QString Quik(const QString& name) const { return Bases.FilePath(QStringLiteral("quik/") + name); }

    void SetUp() override
    {
        QDir(Bases.Folder()).mkdir(QStringLiteral("quik"));
        Log.OpenFile(Bases.FilePath(QStringLiteral("Zovrant.log")));
        WriteWholeFile(QDir(ProgramDir.path()).filePath(QStringLiteral("Zovrant.ini")),
                       "[Quik]\r\nQuikConnectTimeOut=0\r\n");
        Core = std::make_unique<TMainCore>(Env.Environment, Log, ProgramDir.path() + QLatin1Char('/'));
        TSettings& s = Core->Settings();
        // StartTerminal later hands the TRI, TRO and info log paths set here to the simulator, so
        // both sides use the same files.
        PointAtTestFiles(s, Bases);
        s.edtTime1 = QStringLiteral("00:00:00");
        s.edtTime2 = QStringLiteral("23:59:59");
        s.rgpPositionSize = 0;
        s.rgpFilled = 0; // orders placed in advance
        // The 3 gives the three active clients the withdrawal tests count on: two strategy orders
        // make six lines.
        SeedDemoBridge(Bases.BridgePath(), 3);
    }

    void TearDown() override
    {
        // Kills and reaps the simulator so no process outlives the test; tests that never start it
        // pass through here too.
        Terminal.kill();
        Terminal.waitForFinished();
    }

    void Connect()
    {
        // A failed ASSERT in a helper ends only the helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        Core->Watch().StartUp();
        Core->Watch().actConnectToBaseExecute();
        ASSERT_TRUE(Core->DatMod().conQuikData().Connected());
    }

    void StartTerminal()
    {
        // The simulator answers after 20 ms and polls its control file every 10 ms.
        Terminal.start(kTools + QStringLiteral("/zovrant-terminal-sim"),
                       {QStringLiteral("--tri"), Core->Settings().edtTRI, QStringLiteral("--tro"), Core->Settings().edtTRO,
                        QStringLiteral("--info-log"), Core->Settings().edtInfoLog, QStringLiteral("--control"),
                        Quik(QStringLiteral("control")), QStringLiteral("--delay-ms"), QStringLiteral("20"),
                        QStringLiteral("--poll-ms"), QStringLiteral("10")});
        // An empty text means the simulator printed its ready line; anything else is the error
        // shown on failure.
        const QString error = WaitForReadyLine(Terminal);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    void Platform(const QString& script)
    {
        const QString path = Bases.FilePath(QStringLiteral("script.txt"));
        // Prepends the workspace and system lines that match Entry's Workspace and System, then
        // runs the platform simulator on the script against the alerts database.
        WriteWholeFile(path, (QStringLiteral("set | workspace | C:\\Omega\\Demo.wsp\nset | system | Trend(5,10)\n") + script).toUtf8());
        QProcess platform;
        platform.start(kTools + QStringLiteral("/zovrant-platform-sim"),
                       {QStringLiteral("--db"), Bases.AlertsPath(), QStringLiteral("--script"), path});
        ASSERT_TRUE(WaitForReadyLine(platform).isEmpty());
        // Waits up to 30 s for the simulator to end and requires exit code 0, printing its stderr
        // otherwise.
        ASSERT_TRUE(platform.waitForFinished(30000));
        ASSERT_EQ(platform.exitCode(), 0) << platform.readAllStandardError().toStdString();
    }

    void Control(const QByteArray& word)
    {
        // The simulator echoes each control word, so waiting up to 30 s for that line makes sure
        // it has acted before the test goes on.
        WriteWholeFile(Quik(QStringLiteral("control")), word + '\n');
        const QString error = WaitForLine(Terminal, word, 30000);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    bool TickUntil(const std::function<bool()>& condition)
    {
        return WaitUntil([&] {
            // One table-timer tick per poll, run through RunGuarded, then the condition is
            // checked.
            Core->RunGuarded([this] { Core->Watch().timTable(); });
            return condition();
        });
    }

    QStringList TriLines() const
    {
        // Read as CP1251 and split on CRLF with empty parts dropped, so a trailing line end adds
        // no blank entry.
        return FromCp1251(ReadWholeFile(Core->Settings().edtTRI)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    QStringList LinesWith(const QString& action) const
    {
        // The semicolons on both sides require the whole action name, so one action never matches
        // a longer one that starts with it.
        return TriLines().filter(QStringLiteral(";ACTION=") + action + QLatin1Char(';'));
    }
    int Count(const QString& where)
    {
        // Counts rows of tOrderNumber in the bridge database; the condition is appended as is, so
        // "1 = 1" counts every row.
        return Bases.Scalar(Bases.BridgePath(), QStringLiteral("SELECT COUNT(*) FROM tOrderNumber WHERE ") + where).toInt();
    }
    bool LogHas(const QString& text) const
    {
        for (const QString& line : LogLinesOf(Log))
            if (line.contains(text))
                return true;
        return false;
    }

    // A long limit entry for SBER whose workspace and system match the header Platform writes,
    // under the given strategy order id.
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
};

TEST_F(KillSwitchTest, QueuedNewOrdersAreDroppedMarkedAndBlockedUntilTradingResumes)
{
    ASSERT_NO_FATAL_FAILURE(Connect());
    // Kept so the writable file can be restored once the line has been queued.
    const QString goodTri = Core->Settings().edtTRI;
    // A file that cannot be written keeps the line queued.
    Core->Settings().edtTRI = Bases.FilePath(QStringLiteral("missing/trans.tri"));
    // The order is booked before the write fails: one row with trans_id 0 and no status, and its
    // line stays queued.
    EXPECT_ANY_THROW(Core->Dispatcher().ProcessOrder(Entry(1), &TOrderBuilder::NewOrder, false));
    ASSERT_EQ(Core->Writer().QueuedCount(), 1);
    ASSERT_EQ(Count(QStringLiteral("trans_id = 0 AND status IS NULL")), 1);

    // The command drops the queued line, marks its row with status 2 and the dropped description,
    // logs it and shows one box counting 0 withdrawals and 1 dropped line.
    Core->actKillSwitchExecute();
    EXPECT_TRUE(Core->KillSwitch().Engaged());
    EXPECT_EQ(Core->Writer().QueuedCount(), 0);
    EXPECT_EQ(Count(QStringLiteral("trans_id = 0 AND status = 2 AND description LIKE '") + TKillSwitch::DroppedDescription()
                    + QLatin1Char('\'')),
              1);
    EXPECT_TRUE(LogHas(QStringLiteral("Транзакция номер 0 не отправлена в Quik: аварийная остановка.")));
    ASSERT_EQ(Env.Errors.size(), 1); // the one box
    EXPECT_TRUE(Env.Errors[0].contains(QStringLiteral("Отправлено снятий заявок: 0. Не отправлено строк из очереди: 1.")))
        << Env.Errors[0].toStdString();

    // Blocked: nothing queued, nothing booked, the refusal logged.
    Core->Settings().edtTRI = goodTri;
    // With the switch engaged the same call neither queues, books nor writes; the refusal text
    // carries the strategy order id, 2 here.
    Core->Dispatcher().ProcessOrder(Entry(2), &TOrderBuilder::NewOrder, false);
    EXPECT_EQ(Core->Writer().QueuedCount(), 0);
    // Still only the row of the dropped line.
    EXPECT_EQ(Count(QStringLiteral("1 = 1")), 1);
    EXPECT_TRUE(LogHas(TKillSwitch::RefusalText(2)));
    EXPECT_TRUE(TriLines().isEmpty());

    Core->actResumeTradingExecute();
    EXPECT_FALSE(Core->KillSwitch().Engaged());
    Core->Dispatcher().ProcessOrder(Entry(3), &TOrderBuilder::NewOrder, false);
    ASSERT_EQ(TriLines().size(), 1);
    // Trans id 0 went to the dropped line, so the first line written after resuming carries 1.
    EXPECT_TRUE(TriLines()[0].startsWith(QStringLiteral("TRANS_ID =1;ACTION=NEW_ORDER;")));
}

TEST_F(KillSwitchTest, RestingOrdersAreWithdrawnAgainstThePaperTerminal)
{
    // With three active clients each strategy order becomes three lines.
    Core->Settings().rgpSingleMulti = 1; // three active clients
    ASSERT_NO_FATAL_FAILURE(StartTerminal());
    ASSERT_NO_FATAL_FAILURE(Connect());
    Core->Watch().actStartWatchExecute();
    ASSERT_TRUE(Core->Watch().Watching());

    // Two limit orders to three clients each; a last price of 245 fills the first three
    // (the simulator has filled them once it prints the word).
    Platform(QStringLiteral("active | e1 | LE | Buy 10 at 250.50 Limit\nactive | e2 | LE | Buy 10 at 240.00 Limit\n"));
    // Waits until all six new orders, trans ids 0 to 5, are numbered with status 3.
    ASSERT_TRUE(TickUntil([this] { return Count(QStringLiteral("status = 3 AND order_number > 0")) == 6; }));
    // 245.00 is below e1's 250.50 limit and above e2's 240.00, so only e1's three orders fill.
    ASSERT_NO_FATAL_FAILURE(Control("quote SBER 245.00"));

    Core->actKillSwitchExecute();
    // The command also stops watching.
    EXPECT_FALSE(Core->Watch().Watching());
    EXPECT_TRUE(Core->KillSwitch().Engaged());
    // The report cannot tell a fill: each numbered order gets its withdrawal, the
    // terminal withdraws the resting ones and refuses the filled.
    ASSERT_EQ(LinesWith(QStringLiteral("KILL_ORDER")).size(), 6);
    ASSERT_EQ(Env.Errors.size(), 1);
    EXPECT_TRUE(Env.Errors[0].contains(QStringLiteral("Отправлено снятий заявок: 6.")));
    // Withdrawal rows start at trans id 6, after the six new orders; this waits until all six are
    // answered.
    ASSERT_TRUE(TickUntil([this] { return Count(QStringLiteral("trans_id >= 6 AND status IN (3, 4)")) == 6; }));
    // e2's orders, id_order 2, still rested and are withdrawn; e1's, id_order 1, are refused as
    // filled.
    EXPECT_EQ(Count(QStringLiteral("trans_id >= 6 AND status = 3 AND description LIKE 'Order withdrawn' AND id_order = 2")), 3);
    EXPECT_EQ(Count(QStringLiteral("trans_id >= 6 AND status = 4 AND description LIKE 'Order already filled' AND id_order = 1")), 3);

    // Known now: nothing rests, a second command withdraws nothing.
    Core->actKillSwitchExecute();
    // Still six: the second command wrote no KILL_ORDER line.
    EXPECT_EQ(LinesWith(QStringLiteral("KILL_ORDER")).size(), 6);
    EXPECT_TRUE(Env.Errors.last().contains(QStringLiteral("Отправлено снятий заявок: 0.")));

    // Watching again while blocked: a new strategy order is refused, a cancel still goes.
    Core->Watch().actStartWatchExecute();
    ASSERT_TRUE(Core->Watch().Watching());
    // e3 is refused under the switch, while the cancel of strategy order 2 still writes one
    // withdrawal per client, 6 + 3 = 9, though those orders are already withdrawn.
    Platform(QStringLiteral("active | e3 | LE | Buy 10 at 230.00 Limit\ncancel-id | 2\n"));
    ASSERT_TRUE(TickUntil([this] { return LinesWith(QStringLiteral("KILL_ORDER")).size() == 9; }));
    EXPECT_TRUE(LogHas(TKillSwitch::RefusalText(3)));
    // Only the six lines of e1 and e2.
    EXPECT_EQ(LinesWith(QStringLiteral("NEW_ORDER")).size(), 6);

    Core->actResumeTradingExecute();
    Platform(QStringLiteral("active | e4 | LE | Buy 10 at 230.00 Limit\n"));
    // e4 goes out to the three clients: 6 + 3 = 9.
    ASSERT_TRUE(TickUntil([this] { return LinesWith(QStringLiteral("NEW_ORDER")).size() == 9; }));
}

TEST_F(KillSwitchTest, AnOrderTheTerminalNumbersAfterTheCommandIsWithdrawnThen)
{
    Core->Settings().rgpSingleMulti = 1; // three active clients
    ASSERT_NO_FATAL_FAILURE(StartTerminal());
    ASSERT_NO_FATAL_FAILURE(Connect());
    Core->Watch().actStartWatchExecute();
    // The terminal takes no line: the three new orders are in the file, unanswered.
    ASSERT_NO_FATAL_FAILURE(Control("silent"));
    Platform(QStringLiteral("active | e1 | LE | Buy 10 at 240.00 Limit\n"));
    ASSERT_TRUE(TickUntil([this] { return LinesWith(QStringLiteral("NEW_ORDER")).size() == 3; }));
    // All three rows stay without status, as the terminal gave no answer.
    ASSERT_EQ(Count(QStringLiteral("status IS NULL")), 3);

    Core->actKillSwitchExecute();
    // No order has a number yet, so none can be withdrawn.
    EXPECT_TRUE(LinesWith(QStringLiteral("KILL_ORDER")).isEmpty());
    ASSERT_EQ(Env.Errors.size(), 1);
    EXPECT_TRUE(Env.Errors[0].contains(QStringLiteral("Отправлено снятий заявок: 0. Ждут номера заявки от Quik, снятие "
                                                      "будет отправлено, как только номер придёт: 3:")))
        << Env.Errors[0].toStdString();
    // The box lists each waiting order; strategy order 1 for client C1 is among them.
    EXPECT_TRUE(Env.Errors[0].contains(QStringLiteral("ордер # 1, счет C1, транзакция номер "))) << Env.Errors[0].toStdString();

    // The terminal places the three orders now; each is withdrawn as its number is read.
    ASSERT_NO_FATAL_FAILURE(Control("answer"));
    // One withdrawal per order as its number is read.
    ASSERT_TRUE(TickUntil([this] { return LinesWith(QStringLiteral("KILL_ORDER")).size() == 3; }));
    ASSERT_TRUE(TickUntil([this] {
        // The withdrawals take trans ids above 2, after the new orders 0 to 2.
        return Count(QStringLiteral("trans_id > 2 AND status = 3 AND description LIKE 'Order withdrawn' AND id_order = 1")) == 3;
    }));
    EXPECT_EQ(LinesWith(QStringLiteral("NEW_ORDER")).size(), 3);
    // No withdrawal is left held for a number still to come.
    EXPECT_TRUE(Core->Withdrawals().Held().isEmpty());
}

} // namespace
