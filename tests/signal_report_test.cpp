// The signals as the bridge database tells them: which strategy orders this run handled
// (and which earlier runs left waiting), what became of each order's accounts counted in
// one aggregate statement over the transaction report and the limits' refusals, each
// account's transactions, and the words the operator reads for a status and an order.
// On SQLite files, through ODBC (as an Access file would be reached), and on a bridge
// database without the hop columns.

#include "data/Connection.h"
#include "data/RiskLimitsData.h"
#include "data/SignalRows.h"
#include "trade/StatusWords.h"
#include "tests/support/TestDatabases.h"

#include <gtest/gtest.h>

namespace {

struct TReportRow {
    int TransId;
    qint64 IdOrder;
    bool Filled;
    const char* Code;
    std::optional<int> Status;
    std::optional<qint64> SeenMs = std::nullopt, WrittenMs = std::nullopt, AcceptedMs = std::nullopt,
                          DoneMs = std::nullopt;
    qint64 OrderNumber = 0; // none when 0
};

class SignalReportTest : public ::testing::TestWithParam<TTestEngine> {
protected:
    TTestDatabases Bases{GetParam()};
    TConnection Bridge;
    std::unique_ptr<TSignalReport> Report;

    void SetUp() override
    {
        Bases.Exec(Bases.BridgePath(), QStringLiteral("CREATE TABLE ") + RiskRefusalsTable() + QLatin1Char(' ')
                                           + RiskRefusalsColumns());
        Bridge.Open(Bases.BridgeSource());
        Report = std::make_unique<TSignalReport>(Bridge);
    }

    void Add(const TReportRow& row, bool hops = true)
    {
        QVariantMap values{{QStringLiteral("trans_id"), row.TransId},
                           {QStringLiteral("id_order"), row.IdOrder},
                           {QStringLiteral("filled"), row.Filled},
                           {QStringLiteral("code"), QString::fromUtf8(row.Code)},
                           {QStringLiteral("status"), row.Status ? QVariant(*row.Status) : QVariant()},
                           {QStringLiteral("order_number"), row.OrderNumber ? QVariant(row.OrderNumber) : QVariant()}};
        if (hops) {
            const auto put = [&values](const char* column, const std::optional<qint64>& ms) {
                values.insert(QString::fromUtf8(column), ms ? QVariant(*ms) : QVariant());
            };
            put("seen_ms", row.SeenMs);
            put("written_ms", row.WrittenMs);
            put("accepted_ms", row.AcceptedMs);
            put("done_ms", row.DoneMs);
        }
        Bases.Insert(Bases.BridgePath(), QStringLiteral("tOrderNumber"), values);
    }
    void Refuse(qint64 idOrder, bool filled, const char* code, const char* rule = "MaxLots")
    {
        Bases.Insert(Bases.BridgePath(), RiskRefusalsTable(),
                     {{QStringLiteral("ddate"), QDateTime(QDate(2026, 12, 13), QTime(10, 0))},
                      {QStringLiteral("id_order"), idOrder},
                      {QStringLiteral("alert_table"), filled ? QStringLiteral("FilledOrders") : QStringLiteral("ActiveOrders")},
                      {QStringLiteral("code"), QString::fromUtf8(code)},
                      {QStringLiteral("rule"), QString::fromUtf8(rule)}});
    }
    // The mixed outcomes of one order of ActiveOrders fanned out to six accounts, with a
    // FilledOrders order of the same id beside it.
    void AddMixedSignal()
    {
        Add({1, 10, false, "EXEC", 3, 1000, 1010, 1050, 1200});
        Add({2, 10, false, "REJ", 4, 1000, 1020, 1070, 1100});
        Add({3, 10, false, "WD", 3, 1000, 1030, 1060, 1090});
        Add({4, 10, false, "SILENT", std::nullopt, 1000, 1040});
        Add({5, 10, false, "SLOW", 0, 1000, 1015, 1400});
        Refuse(10, false, "LIMIT");
        Add({6, 10, false, "WD", 3, 2000, 2010, 2020, 2030}); // the withdrawal of WD's order
        Add({7, 10, true, "EXEC", 3, 3000, 3005, 3010, 3020});
    }
    TSignalRow Row(const TSignalKey& key)
    {
        const QList<TSignalRow> rows = Report->Aggregate({key});
        EXPECT_EQ(rows.size(), 1);
        return rows.value(0);
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, SignalReportTest, ::testing::Values(TTestEngine::Sqlite, TTestEngine::Odbc),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

TEST_P(SignalReportTest, CountsEachOutcomeOfAnOrdersAccountsOnce)
{
    ASSERT_TRUE(Report->NewSignals().isEmpty()); // an empty report: this run starts here
    AddMixedSignal();
    Refuse(11, true, "A");
    Refuse(11, true, "B", "MaxValue");
    EXPECT_EQ(Report->NewSignals(), (QList<TSignalKey>{{10, false}, {10, true}, {11, true}}));
    EXPECT_TRUE(Report->NewSignals().isEmpty()); // each is found once

    const TSignalRow mixed = Row({10, false});
    const TSignalCounts& c = mixed.Counts;
    EXPECT_EQ(c.Accounts, 6);
    EXPECT_EQ(c.Sent, 5);      // every account but the refused one; the withdrawal is no new order
    EXPECT_EQ(c.Accepted, 3);  // EXEC, WD (3) and SLOW (0)
    EXPECT_EQ(c.Executed, 2);  // EXEC and WD's new order
    EXPECT_EQ(c.Rejected, 1);  // REJ
    EXPECT_EQ(c.Refused, 1);   // LIMIT
    EXPECT_EQ(c.Withdrawn, 1); // WD
    EXPECT_EQ(c.Waiting, 2);   // SILENT (no answer) and SLOW (sent to the server only)
    EXPECT_EQ(mixed.SeenMs, 1000);
    EXPECT_EQ(mixed.SlowestWriteMs, 40);   // SILENT
    EXPECT_EQ(mixed.SlowestAcceptMs, 385); // SLOW
    EXPECT_EQ(mixed.SlowestDoneMs, 150);   // EXEC; the withdrawal's hops are not the order's
    EXPECT_EQ(OrderOutcome(c), QStringLiteral("снят 1/6"));

    const TSignalRow filled = Row({10, true});
    EXPECT_EQ(filled.Counts.Accounts, 1);
    EXPECT_EQ(filled.Counts.Executed, 1);
    EXPECT_EQ(filled.Counts.Waiting, 0);
    EXPECT_EQ(OrderOutcome(filled.Counts), QStringLiteral("выполнен 1/1"));

    const TSignalRow refused = Row({11, true});
    EXPECT_EQ(refused.Counts.Accounts, 2);
    EXPECT_EQ(refused.Counts.Sent, 0);
    EXPECT_EQ(refused.Counts.Refused, 2);
    EXPECT_EQ(OrderOutcome(refused.Counts), QStringLiteral("не отправлен: отказ лимита 2/2"));

    // One statement for many: an order never seen is left out.
    EXPECT_EQ(Report->Aggregate({{10, false}, {11, true}, {99, false}}).size(), 2);

    // A later row of a signal found before is no new signal.
    Add({8, 10, false, "REJ", std::nullopt});
    EXPECT_TRUE(Report->NewSignals().isEmpty());
}

TEST_P(SignalReportTest, AnAccountsTransactionsComeByClientWithItsWithdrawalsAndRefusals)
{
    Report->NewSignals();
    AddMixedSignal();
    const QList<TSignalAccountRow> rows = Report->Accounts({10, false});
    QStringList seen;
    for (const TSignalAccountRow& row : rows) {
        seen << QStringLiteral("%1 %2 %3 %4")
                    .arg(row.Code)
                    .arg(row.TransId)
                    .arg(row.Refusal.isEmpty() ? (row.Withdrawal ? QStringLiteral("kill") : QStringLiteral("new"))
                                               : row.Refusal)
                    .arg(StatusWord(row.Status));
    }
    EXPECT_EQ(seen, (QStringList{QStringLiteral("EXEC 1 new выполнена"), QStringLiteral("REJ 2 new отклонена биржей"),
                                 QStringLiteral("SILENT 4 new ждёт ответа"),
                                 QStringLiteral("SLOW 5 new отправлена на сервер"), QStringLiteral("WD 3 new выполнена"),
                                 QStringLiteral("WD 6 kill выполнена"), QStringLiteral("LIMIT 0 MaxLots ждёт ответа")}));
    EXPECT_EQ(rows[0].SeenMs, 1000);
    EXPECT_EQ(rows[0].DoneMs, 1200);

    // An account's order withdrawn, then placed again (a new exchange number), then a
    // withdrawal not answered yet.
    Add({20, 12, false, "A", 3, {}, {}, {}, {}, 500});
    Add({21, 12, false, "A", 3, {}, {}, {}, {}, 500});
    Add({22, 12, false, "A", 3, {}, {}, {}, {}, 501});
    Add({23, 12, false, "A", std::nullopt});
    QStringList kinds;
    for (const TSignalAccountRow& row : Report->Accounts({12, false}))
        kinds << (row.Withdrawal ? QStringLiteral("kill") : QStringLiteral("new"));
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("new"), QStringLiteral("kill"), QStringLiteral("new"),
                                  QStringLiteral("kill")}));
    const TSignalCounts again = Report->Aggregate({{12, false}}).value(0).Counts;
    EXPECT_EQ(again.Accounts, 1);
    EXPECT_EQ(again.Sent, 1);
    EXPECT_EQ(again.Executed, 1);
    EXPECT_EQ(again.Withdrawn, 1);
    EXPECT_EQ(again.Waiting, 1);
}

TEST_P(SignalReportTest, OfEarlierRunsOnlyTheOrdersStillWaitingAreFollowed)
{
    Add({1, 20, false, "A", 3});
    Add({2, 21, false, "A", 3});
    Add({3, 21, false, "B", std::nullopt}); // never answered
    Add({4, 22, true, "A", 1});             // taken by the server, no final answer
    Add({5, 23, true, "A", 5});             // refused by the server: final
    EXPECT_EQ(Report->NewSignals(), (QList<TSignalKey>{{21, false}, {22, true}}));
    Add({6, 24, false, "A", std::nullopt});
    Add({7, 20, false, "A", 3}); // this run's withdrawal of an earlier order: the order is followed again
    EXPECT_EQ(Report->NewSignals(), (QList<TSignalKey>{{24, false}, {20, false}}));
    EXPECT_EQ(Row({21, false}).Counts.Waiting, 1);
    EXPECT_EQ(Row({20, false}).Counts.Withdrawn, 1);
}

TEST_P(SignalReportTest, ABridgeWithoutHopColumnsOrRefusalsCountsAllTheSame)
{
    for (const char* column : {"seen_ms", "written_ms", "accepted_ms", "done_ms"})
        Bases.Exec(Bases.BridgePath(), QStringLiteral("ALTER TABLE tOrderNumber DROP COLUMN %1").arg(QLatin1String(column)));
    Bases.Exec(Bases.BridgePath(), QStringLiteral("DROP TABLE ") + RiskRefusalsTable());
    Bridge.Close();
    Bridge.Open(Bases.BridgeSource());
    TSignalReport report(Bridge);
    EXPECT_FALSE(report.HasHopColumns());
    EXPECT_FALSE(report.HasRefusals());
    report.NewSignals();
    Add({1, 30, false, "A", 3}, false);
    Add({2, 30, false, "B", 4}, false);
    Add({3, 30, false, "A", 3}, false);
    EXPECT_EQ(report.NewSignals(), (QList<TSignalKey>{{30, false}}));
    const QList<TSignalRow> rows = report.Aggregate({{30, false}});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Counts.Accounts, 2);
    EXPECT_EQ(rows[0].Counts.Executed, 1);
    EXPECT_EQ(rows[0].Counts.Rejected, 1);
    EXPECT_EQ(rows[0].Counts.Withdrawn, 1);
    EXPECT_FALSE(rows[0].SeenMs.has_value());
    EXPECT_FALSE(rows[0].SlowestWriteMs.has_value());
    const QList<TSignalAccountRow> accounts = report.Accounts({30, false});
    ASSERT_EQ(accounts.size(), 3);
    EXPECT_TRUE(accounts[1].Withdrawal);
    EXPECT_FALSE(accounts[0].DoneMs.has_value());
}

TEST(StatusWordsTest, EachStatusOfTheTerminalReadsInWords)
{
    const struct {
        QVariant Status;
        const char* Word;
    } cases[] = {
        {QVariant(), "ждёт ответа"},
        {QString(), "ждёт ответа"}, // an empty cell of the grid
        {-1, "без статуса"},
        {0, "отправлена на сервер"},
        {1, "принята сервером"},
        {2, "отклонена: ошибка передачи на биржу"},
        {3, "выполнена"},
        {QStringLiteral("3"), "выполнена"},
        {4, "отклонена биржей"},
        {5, "отклонена сервером"},
        {6, "отклонена: лимиты сервера"},
        {10, "отклонена: не поддерживается биржей"},
        {11, "отклонена: ошибка подписи"},
        {12, "нет ответа сервера"},
        {13, "отклонена: кросс-сделка"},
        {7, "код 7"},
        {QStringLiteral("abc"), "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusWord(c.Status), QString::fromUtf8(c.Word)) << c.Status.toString().toStdString();
}

TEST(StatusWordsTest, AnOrdersOutcomeNamesWhatBecameOfItsAccounts)
{
    const struct {
        TSignalCounts Counts; // accounts, sent, accepted, executed, rejected, refused, withdrawn, waiting
        const char* Text;
    } cases[] = {
        {{10, 10, 0, 0, 0, 0, 0, 10}, "отправлен 10/10"},
        {{10, 10, 10, 4, 0, 0, 0, 6}, "отправлен 10/10"},
        {{10, 10, 10, 10, 0, 0, 0, 0}, "выполнен 10/10"},
        {{10, 8, 8, 8, 0, 2, 0, 0}, "выполнен 8/10"},
        {{10, 10, 8, 8, 2, 0, 0, 0}, "отклонён 2/10"},
        {{10, 10, 10, 10, 0, 0, 10, 0}, "снят 10/10"},
        {{10, 10, 9, 9, 1, 0, 3, 0}, "снят 3/10"},
        {{3, 0, 0, 0, 0, 3, 0, 0}, "не отправлен: отказ лимита 3/3"},
        {{0, 0, 0, 0, 0, 0, 0, 0}, "не отправлен"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrderOutcome(c.Counts), QString::fromUtf8(c.Text)) << c.Text;
}

} // namespace
