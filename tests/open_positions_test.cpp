// The client open positions as booked: a withdrawal the terminal confirms takes its
// entry's position off (only that entry's, only that client's), a refused one takes
// nothing; and the positions netted per client, security and strategy. Against both
// engines, and end to end against the paper terminal, which keeps its orders and so tells
// what was really withdrawn. Every step waits for a condition, never for a stretch of time.

#include "base/CodePage.h"
#include "data/ConnectToBases.h"
#include "data/CoreEvents.h"
#include "data/DatMod.h"
#include "data/EntryTransColumn.h"
#include "data/NettedPositions.h"
#include "data/Settings.h"
#include "shell/MainCore.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestEnvironment.h"
#include "tools/SimulatorReady.h"
#include "tools/seed/DemoSeed.h"
#include "trade/DatModResultBookings.h"
#include "trade/DatModTransactionBookings.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

const QString kTools = QStringLiteral(ZOVRANT_TOOLS_DIR);

// The netted read on a bridge database of each engine.
class NettedPositionsTest : public ::testing::TestWithParam<TTestEngine> {
protected:
    TTestDatabases Bases{GetParam()};
    TConnection Bridge;
};

TEST_P(NettedPositionsTest, LongAndShortLotsNetPerClientSecurityAndStrategy)
{
    struct TRow {
        const char* Code;
        const char* Symbol;
        const char* System;
        const char* Position;
        int Quantity;
    };
    struct TCase {
        const char* Name;
        QList<TRow> Rows;
        QStringList Netted; // "code|symbol|system|lots", in the read's order
    };
    const TCase cases[] = {
        {"long and short of one strategy net",
         {{"C1", "SBER", "Trend", "Long", 5}, {"C1", "SBER", "Trend", "Short", 2}, {"C1", "SBER", "Trend", "Long", 1}},
         {"C1|SBER|Trend|4"}},
        {"more short than long is short",
         {{"C1", "SBER", "Trend", "Long", 1}, {"C1", "SBER", "Trend", "Short", 3}},
         {"C1|SBER|Trend|-2"}},
        {"a net of nothing is not shown",
         {{"C1", "SBER", "Trend", "Long", 2}, {"C1", "SBER", "Trend", "Short", 2}, {"C2", "SBER", "Trend", "Long", 1}},
         {"C2|SBER|Trend|1"}},
        {"strategies, securities and clients stay apart",
         {{"C1", "SBER", "Trend", "Long", 3}, {"C1", "SBER", "Swing", "Short", 3}, {"C1", "GAZP", "Trend", "Short", 1},
          {"C2", "SBER", "Trend", "Long", 7}},
         {"C1|GAZP|Trend|-1", "C1|SBER|Swing|-3", "C1|SBER|Trend|3", "C2|SBER|Trend|7"}},
        {"names and directions compared without regard to case, as Access compares them",
         {{"C1", "SBER", "Trend", "Long", 4}, {"c1", "sber", "TREND", "short", 1}},
         {"C1|SBER|Trend|3"}},
        {"a row of no direction is no position", {{"C1", "SBER", "Trend", "", 4}, {"C1", "SBER", "Trend", "Flat", 2}}, {}},
    };
    Bridge.Open(Bases.BridgeSource());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Bases.Exec(Bases.BridgePath(), QStringLiteral("DELETE FROM tClientOpenPositions"));
        for (const TRow& row : c.Rows) {
            Bases.Insert(Bases.BridgePath(), QStringLiteral("tClientOpenPositions"),
                         {{"code", row.Code}, {"symbol", row.Symbol}, {"System", row.System},
                          {"Position", row.Position}, {"quantity", row.Quantity}});
        }
        QStringList netted;
        for (const TNettedPosition& p : ReadNettedPositions(Bridge))
            netted << QStringList{p.Code, p.Symbol, p.System, QString::number(p.Lots)}.join(QLatin1Char('|'));
        EXPECT_EQ(netted, c.Netted);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, NettedPositionsTest, ::testing::Values(TTestEngine::Sqlite, TTestEngine::Odbc),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

// The bookings of a withdrawal's result on each engine, on a bridge database with the
// entry's transaction column and on one without it (an Access file made before it).
class WithdrawnPositionsTest : public ::testing::TestWithParam<std::tuple<TTestEngine, bool>> {
protected:
    TTestEngine Engine() const { return std::get<0>(GetParam()); }
    bool ColumnKept() const { return std::get<1>(GetParam()); }

    void SetUp() override
    {
        if (!ColumnKept())
            Bases.Exec(Bases.BridgePath(),
                       QStringLiteral("ALTER TABLE tClientOpenPositions DROP COLUMN ") + EntryTransColumn());
        DatMod.conOmega().Open(Bases.AlertsSource());
        DatMod.conQuikData().Open(Bases.BridgeSource());
        // Strategy order 7 entered for C1 and C2, strategy order 8 entered once more into
        // the same position of C1 with fewer lots; each numbered by the exchange.
        Entry(1, 7, QStringLiteral("C1"), 501, 10);
        Entry(2, 7, QStringLiteral("C2"), 502, 10);
        Entry(3, 8, QStringLiteral("C1"), 503, 5);
    }

    void Entry(qint32 transId, qint64 idOrder, const QString& code, qint64 number, qint32 lots)
    {
        Sender.BookOrderNumber(TOrderNumberRow{transId, idOrder, false, code, std::nullopt});
        TOpenPositionRow position;
        position.Key = TPositionKey{code, QStringLiteral("SBER"), QStringLiteral("Trend"), QStringLiteral("Demo.wsp"),
                                    QStringLiteral("5 min"), QStringLiteral("Long")};
        position.Quantity = lots;
        position.Signal = QStringLiteral("Entry");
        position.TransId = transId;
        Sender.BookOpenPosition(position);
        Result(transId, 3, number);
    }
    // Books the terminal's result of a transaction; the positions it took off.
    QList<TWithdrawnPosition> Result(qint32 transId, int status, qint64 number)
    {
        const std::optional<TTransactionRow> row = Results.LookUp(transId);
        EXPECT_TRUE(row.has_value());
        TResultLine line;
        line.TransId = transId;
        line.Status = status;
        line.OrderNumber = number;
        Results.BookResult(line);
        return Results.TakeOffWithdrawnPositions(line, *row);
    }
    void Withdrawal(qint32 transId, qint64 idOrder, const QString& code)
    {
        Sender.BookOrderNumber(TOrderNumberRow{transId, idOrder, false, code, std::nullopt});
    }
    // The booked rows as "code:lots", oldest first.
    QString Positions()
    {
        return Bases.Scalar(Bases.BridgePath(), QStringLiteral("SELECT group_concat(p, ' ') FROM (SELECT code || ':' || "
                                                               "quantity AS p FROM tClientOpenPositions ORDER BY id)"))
            .toString();
    }

    TTestEnvironment Env;
    TTestDatabases Bases{Engine()};
    TDatMod DatMod{Env.Environment};
    TDatModTransactionBookings Sender{DatMod};
    TDatModResultBookings Results{DatMod};
};

TEST_P(WithdrawnPositionsTest, AConfirmedWithdrawalTakesOffItsEntrysRowOfThatClientOnly)
{
    ASSERT_EQ(Positions(), QStringLiteral("C1:10 C2:10 C1:5"));
    // The entries' own results withdrew nothing.
    Withdrawal(4, 7, QStringLiteral("C1"));
    Result(4, 0, 0); // sent: not a confirmation
    EXPECT_EQ(Positions(), QStringLiteral("C1:10 C2:10 C1:5"));

    const QList<TWithdrawnPosition> off = Result(4, 3, 501);
    ASSERT_EQ(off.size(), 1);
    EXPECT_EQ(off[0].Code, QStringLiteral("C1"));
    EXPECT_EQ(off[0].Symbol, QStringLiteral("SBER"));
    EXPECT_EQ(off[0].Position, QStringLiteral("Long"));
    EXPECT_EQ(off[0].Quantity, 10);
    EXPECT_EQ(off[0].IdOrder, 7);
    EXPECT_EQ(off[0].EntryTransId, 1);
    // C2's row of the same strategy order and C1's later entry into the same position stay.
    EXPECT_EQ(Positions(), QStringLiteral("C2:10 C1:5"));

    // The same confirmation read again changes nothing.
    EXPECT_TRUE(Result(4, 3, 501).isEmpty());
    EXPECT_EQ(Positions(), QStringLiteral("C2:10 C1:5"));
}

TEST_P(WithdrawnPositionsTest, ResultsThatWithdrawNoEntryOfTheClientTakeNothingOff)
{
    struct TCase {
        const char* Name;
        qint32 TransId;
        qint64 IdOrder;
        const char* Code;
        int Status;
        qint64 Number;
    };
    const TCase cases[] = {
        {"refused: the order was filled", 10, 7, "C2", 4, 502},
        {"executed without a number", 14, 7, "C2", 3, 0},
        {"another client's exchange order", 11, 7, "C2", 3, 501},
        {"another strategy order's exchange order", 12, 8, "C1", 3, 501},
        {"an exchange order no entry got", 13, 7, "C1", 3, 999},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Withdrawal(c.TransId, c.IdOrder, QString::fromLatin1(c.Code));
        EXPECT_TRUE(Result(c.TransId, c.Status, c.Number).isEmpty());
        EXPECT_EQ(Positions(), QStringLiteral("C1:10 C2:10 C1:5"));
    }
}

// A SQLite bridge file made before the entry's transaction column gets it at connection,
// and the entries booked from then on carry their numbers.
TEST(EntryTransColumnTest, AddedOnConnectToASqliteFileThatLacksIt)
{
    TTestEnvironment env;
    TTestDatabases bases;
    bases.Exec(bases.BridgePath(), QStringLiteral("ALTER TABLE tClientOpenPositions DROP COLUMN trans_id"));
    TSettings settings;
    PointAtTestFiles(settings, bases);
    TOperationLog log{env.Environment};
    TDatMod datMod{env.Environment};
    TCoreEvents events;
    ASSERT_TRUE(ConnectDatabases(settings, datMod, log, events));
    EXPECT_TRUE(datMod.EntryTransKept());
    TDatModTransactionBookings sender{datMod};
    TOpenPositionRow position;
    position.Key = TPositionKey{QStringLiteral("C1"), QStringLiteral("SBER"), QStringLiteral("Trend"),
                                QStringLiteral("Demo.wsp"), QStringLiteral("5 min"), QStringLiteral("Long")};
    position.Quantity = 2;
    position.TransId = 17;
    sender.BookOpenPosition(position);
    EXPECT_EQ(bases.Scalar(bases.BridgePath(), QStringLiteral("SELECT trans_id FROM tClientOpenPositions")).toInt(), 17);
}

INSTANTIATE_TEST_SUITE_P(EnginesAndColumn, WithdrawnPositionsTest,
                         ::testing::Combine(::testing::Values(TTestEngine::Sqlite, TTestEngine::Odbc),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(EngineName(std::get<0>(info.param)))
                                 + (std::get<1>(info.param) ? "WithColumn" : "WithoutColumn");
                         });

// The program's core on test databases seeded with the demo's desk (SBER, two active
// clients), against the paper terminal.
class PositionsAgainstTerminalTest : public ::testing::Test {
protected:
    TTestEnvironment Env;
    TTestDatabases Bases;
    QTemporaryDir ProgramDir;
    TOperationLog Log{Env.Environment};
    std::unique_ptr<TMainCore> Core;
    QProcess Terminal;

    QString Quik(const QString& name) const { return Bases.FilePath(QStringLiteral("quik/") + name); }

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
        s.rgpFilled = 0;        // orders placed in advance
        s.rgpSingleMulti = 1;   // every active client
        SeedDemoBridge(Bases.BridgePath(), 2);
    }

    void TearDown() override
    {
        Terminal.kill();
        Terminal.waitForFinished();
    }

    void StartTerminal()
    {
        Terminal.start(kTools + QStringLiteral("/zovrant-terminal-sim"),
                       {QStringLiteral("--tri"), Core->Settings().edtTRI, QStringLiteral("--tro"), Core->Settings().edtTRO,
                        QStringLiteral("--info-log"), Core->Settings().edtInfoLog, QStringLiteral("--control"),
                        Quik(QStringLiteral("control")), QStringLiteral("--delay-ms"), QStringLiteral("20"),
                        QStringLiteral("--poll-ms"), QStringLiteral("10")});
        const QString error = WaitForReadyLine(Terminal);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    void Platform(const QString& script)
    {
        const QString path = Bases.FilePath(QStringLiteral("script.txt"));
        WriteWholeFile(path, (QStringLiteral("set | workspace | C:\\Omega\\Demo.wsp\nset | system | Trend(5,10)\n") + script).toUtf8());
        QProcess platform;
        platform.start(kTools + QStringLiteral("/zovrant-platform-sim"),
                       {QStringLiteral("--db"), Bases.AlertsPath(), QStringLiteral("--script"), path});
        ASSERT_TRUE(WaitForReadyLine(platform).isEmpty());
        ASSERT_TRUE(platform.waitForFinished(30000));
        ASSERT_EQ(platform.exitCode(), 0) << platform.readAllStandardError().toStdString();
    }

    void Control(const QByteArray& word)
    {
        WriteWholeFile(Quik(QStringLiteral("control")), word + '\n');
        const QString error = WaitForLine(Terminal, word, 30000);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    bool TickUntil(const std::function<bool()>& condition)
    {
        return WaitUntil([&] {
            Core->RunGuarded([this] { Core->Watch().timTable(); });
            return condition();
        });
    }

    int Count(const QString& where)
    {
        return Bases.Scalar(Bases.BridgePath(), QStringLiteral("SELECT COUNT(*) FROM tOrderNumber WHERE ") + where).toInt();
    }
    // The booked rows as "client#strategy order" through the entry's transaction, oldest first.
    QString Positions()
    {
        return Bases.Scalar(Bases.BridgePath(),
                            QStringLiteral("SELECT group_concat(p, ' ') FROM (SELECT p.code || '#' || o.id_order AS p "
                                           "FROM tClientOpenPositions p JOIN tOrderNumber o ON o.trans_id = p.trans_id "
                                           "ORDER BY p.id)"))
            .toString();
    }
};

TEST_F(PositionsAgainstTerminalTest, OnlyAWithdrawalTheTerminalConfirmsTakesTheEntrysPositionOff)
{
    ASSERT_NO_FATAL_FAILURE(StartTerminal());
    // The exchange refuses the terminal's eighth transaction: the last of the four
    // withdrawals below, that of order 2 for C2.
    ASSERT_NO_FATAL_FAILURE(Control("reject every 8"));
    Core->Watch().StartUp();
    Core->Watch().actConnectToBaseExecute();
    Core->Watch().actStartWatchExecute();
    ASSERT_TRUE(Core->Watch().Watching());

    // Two limit entries to both clients; a last price of 245 fills the first (orders 1).
    Platform(QStringLiteral("active | e1 | LE | Buy 10 at 250.50 Limit\nactive | e2 | LE | Buy 10 at 240.00 Limit\n"));
    ASSERT_TRUE(TickUntil([this] { return Count(QStringLiteral("status = 3 AND order_number > 0")) == 4; }));
    ASSERT_EQ(Positions(), QStringLiteral("C1#1 C2#1 C1#2 C2#2"));
    ASSERT_NO_FATAL_FAILURE(Control("quote SBER 245.00"));

    // The strategy cancels both: four withdrawals, each answered with a final status.
    Platform(QStringLiteral("cancel-id | 1\ncancel-id | 2\n"));
    ASSERT_TRUE(TickUntil([this] { return Count(QStringLiteral("trans_id >= 4 AND status IN (3, 4)")) == 4; }));
    ASSERT_EQ(Count(QStringLiteral("trans_id >= 4 AND status = 4 AND id_order = 1 AND description LIKE 'Order already filled'")), 2);
    ASSERT_EQ(Count(QStringLiteral("trans_id >= 4 AND status = 4 AND id_order = 2 AND code = 'C2' "
                                   "AND description LIKE 'Rejected by the exchange'")), 1);
    ASSERT_EQ(Count(QStringLiteral("trans_id >= 4 AND status = 3 AND id_order = 2 AND code = 'C1'")), 1);

    // Filled (withdrawal refused): both stay. Withdrawn for C1: gone. Refused for C2: stays.
    EXPECT_EQ(Positions(), QStringLiteral("C1#1 C2#1 C2#2"));
    const QStringList takenOff = LogLinesOf(Log).filter(QStringLiteral("Позиция клиента"));
    ASSERT_EQ(takenOff.size(), 1) << takenOff.join(QLatin1Char('\n')).toStdString();
    const QString number = Bases.Scalar(Bases.BridgePath(), QStringLiteral("SELECT order_number FROM tOrderNumber "
                                                                           "WHERE id_order = 2 AND code = 'C1' AND status = 3 "
                                                                           "ORDER BY trans_id DESC")).toString();
    const QString kill = Bases.Scalar(Bases.BridgePath(), QStringLiteral("SELECT trans_id FROM tOrderNumber WHERE "
                                                                         "id_order = 2 AND code = 'C1' AND trans_id >= 4")).toString();
    EXPECT_TRUE(takenOff[0].endsWith(QStringLiteral("Позиция клиента C1 по SBER (Long 1 лот, стратегия Trend(5,10), ордер # 2) "
                                                    "удалена из открытых позиций: Quik подтвердил снятие заявки # %1 "
                                                    "(транзакция номер %2).").arg(number, kill)))
        << takenOff[0].toStdString();
    EXPECT_TRUE(Env.Errors.isEmpty()) << Env.Errors.join(QLatin1Char('\n')).toStdString();

    // The grid shows what is left once the bookings are read again.
    ASSERT_TRUE(WaitUntil([this] { return Core->DatMod().tClientOpenPositions().RecordCount() == 3; }));
}

} // namespace
