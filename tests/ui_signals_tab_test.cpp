// The signals page of the main window and the words beside the report's statuses and the
// order grids' rows: the real window over the program's core and two test databases,
// refreshed at the table tick as the report grid is, driven as the operator would.

#include "base/CodePage.h"
#include "data/RiskLimitsData.h"
#include "shell/MainCore.h"
#include "shell/ui/DataGrid.h"
#include "shell/ui/GridColumns.h"
#include "shell/ui/GridExport.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/SignalsTab.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QBrush>
#include <QDir>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>
#include <QStyledItemDelegate>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class SignalsTabTest : public ::testing::Test {
protected:
    TTestEnvironment Env;
    TTestDatabases Bases;
    QTemporaryDir ProgramDir;
    TOperationLog Log{Env.Environment};
    std::unique_ptr<TMainCore> Core;
    std::unique_ptr<TfmMain> Window;

    void SetUp() override
    {
        QDir(Bases.Folder()).mkdir(QStringLiteral("quik"));
        Log.OpenFile(Bases.FilePath(QStringLiteral("Zovrant.log")));
        WriteWholeFile(QDir(ProgramDir.path()).filePath(QStringLiteral("Zovrant.ini")),
                       "[Quik]\r\nQuikConnectTimeOut=0\r\n");
        Core = std::make_unique<TMainCore>(Env.Environment, Log, ProgramDir.path() + QLatin1Char('/'));
        PointAtTestFiles(Core->Settings(), Bases);
        // Ten seconds: the straggler reports below were seen 60 s ago and so are past this limit.
        // The others were seen 2 s ago and are not.
        Core->Settings().StragglerSeconds = 10;
        Window = std::make_unique<TfmMain>(*Core);
        Window->resize(992, 712);
        Window->show();
    }
    void TearDown() override
    {
        Window.reset();
        Core.reset();
    }

    void Connect()
    {
        Core->Watch().actConnectToBaseExecute();
        Settle();
    }
    // The table tick, then the turn of the event loop the pages are read again in.
    void Tick()
    {
        // Calls the table timer's handler directly instead of waiting for the timer, so each test
        // decides when a tick happens.
        Core->Watch().timTable();
        Settle();
    }
    // Zero-length wait, then pending events, so that work queued during a tick or a click has run
    // before the grids are read.
    static void Settle()
    {
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }
    // One alert row in the given table of the alerts database. OrderType is always LE; only the
    // ID, symbol and wording vary.
    void AddAlert(const QString& table, int id, const QString& symbol, const QString& order)
    {
        Bases.Insert(Bases.AlertsPath(), table,
                     {{QStringLiteral("ID"), id}, {QStringLiteral("Symbol"), symbol},
                      {QStringLiteral("OrderType"), QStringLiteral("LE")}, {QStringLiteral("Order"), order}});
    }
    // One report row whose times are derived from seenMs. written is +5. accepted is +25, but only
    // when the status is not null. done is +70, but only when the status is 3. For seenMs 0 and
    // status 3 that gives 0, 5, 25, 70. The tests expect a write hop of 5 (5−0) and a done hop of
    // 45 (70−25).
    void AddReport(int transId, int idOrder, bool filled, const QString& code, const QVariant& status, qint64 seenMs)
    {
        Bases.Insert(Bases.BridgePath(), QStringLiteral("tOrderNumber"),
                     {{QStringLiteral("trans_id"), transId}, {QStringLiteral("id_order"), idOrder},
                      {QStringLiteral("filled"), filled}, {QStringLiteral("code"), code},
                      {QStringLiteral("status"), status}, {QStringLiteral("seen_ms"), seenMs},
                      {QStringLiteral("written_ms"), seenMs + 5},
                      {QStringLiteral("accepted_ms"), status.isNull() ? QVariant() : QVariant(seenMs + 25)},
                      {QStringLiteral("done_ms"), status == QVariant(3) ? QVariant(seenMs + 70) : QVariant()}});
    }
    QTableView* Signals() const { return Window->tabSignals->grdSignals; }
    QTableView* Accounts() const { return Window->tabSignals->grdSignalAccounts; }
    static QString Cell(QAbstractItemModel* model, int row, int column)
    {
        return model->index(row, column).data().toString();
    }
    // What a column drawn by a delegate shows in a row.
    static QString Shown(TDataGrid* grid, int row, const QString& title)
    {
        const int column = ColumnTitled(grid->GridModel().Columns(), title);
        const QModelIndex index = grid->model()->index(row, column);
        const auto* delegate = qobject_cast<QStyledItemDelegate*>(grid->itemDelegateForColumn(column));
        return delegate ? delegate->displayText(index.data(), QLocale()) : QStringLiteral("(no delegate)");
    }
    // Finds the row whose id column equals idOrder, or returns -1 when no row does. The order of
    // rows changes with their times, so the tests look rows up by id.
    int RowOf(int idOrder) const
    {
        for (int row = 0; row < Signals()->model()->rowCount(); ++row) {
            if (Cell(Signals()->model(), row, TSignalsModel::colId) == QString::number(idOrder))
                return row;
        }
        return -1;
    }
};

TEST_F(SignalsTabTest, ASignalsRowShowsItsCountsAndSelectingItShowsItsAccounts)
{
    // The signals page is page 9 of the main window's tab control.
    EXPECT_EQ(Window->PageControl1->indexOf(Window->tabSignals), 9);
    EXPECT_EQ(Window->PageControl1->tabText(9), QStringLiteral("Сигналы"));
    // Both testers check each change the models make while the test runs, and stop the test at the
    // first inconsistency.
    QAbstractItemModelTester tester(Signals()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester accountsTester(Accounts()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // This report has seen_ms 0 and status 3, long before the clock's now, and is complete. After
    // connecting, the signals grid has no rows.
    AddReport(1, 5, false, QStringLiteral("OLD"), 3, 0); // an earlier run's, complete: not shown
    Connect();
    Window->PageControl1->setCurrentWidget(Window->tabSignals);
    EXPECT_EQ(Signals()->model()->rowCount(), 0);

    const qint64 now = Env.Clock.toMSecsSinceEpoch();
    AddAlert(QStringLiteral("ActiveOrders"), 41, QStringLiteral("SBER"), QStringLiteral("Buy 10 at 250.50 Limit"));
    AddAlert(QStringLiteral("FilledOrders"), 42, QStringLiteral("GAZP"), QStringLiteral("Sell 3 at Market"));
    // Order 41: C1 answered with status 3, and C2 never answered, both 60 s ago. Order 42: C1 has
    // status 3 and C2 has status 4, both 2 s ago.
    AddReport(2, 41, false, QStringLiteral("C1"), 3, now - 60000);
    AddReport(3, 41, false, QStringLiteral("C2"), QVariant(), now - 60000); // never answered: a straggler
    AddReport(4, 42, true, QStringLiteral("C1"), 3, now - 2000);
    AddReport(5, 42, true, QStringLiteral("C2"), 4, now - 2000);
    Tick();

    ASSERT_EQ(Signals()->model()->rowCount(), 2);
    // Order 42 was seen later (now−2000 against now−60000), so it is the top row.
    EXPECT_EQ(RowOf(42), 0); // the newest on top
    const int straggler = RowOf(41);
    QAbstractItemModel* model = Signals()->model();
    EXPECT_EQ(Cell(model, straggler, TSignalsModel::colTable), QStringLiteral("ActiveOrders"));
    EXPECT_EQ(Cell(model, straggler, TSignalsModel::colSymbol), QStringLiteral("SBER"));
    EXPECT_EQ(Cell(model, straggler, TSignalsModel::colWording), QStringLiteral("Buy 10 at 250.50 Limit"));
    // Two accounts were sent order 41, and one of them (C1, status 3) counts as executed.
    EXPECT_EQ(Cell(model, straggler, TSignalsModel::colAccounts), QStringLiteral("2"));
    EXPECT_EQ(Cell(model, straggler, TSignalsModel::colExecuted), QStringLiteral("1"));
    EXPECT_EQ(Cell(model, straggler, TSignalsModel::colHopWrite), QStringLiteral("5"));
    EXPECT_EQ(Cell(model, straggler, TSignalsModel::colOutcome), QStringLiteral("отправлен 2/2"));
    // Row 0 is order 42, and its one status-4 report counts as rejected.
    EXPECT_EQ(Cell(model, 0, TSignalsModel::colRejected), QStringLiteral("1"));
    EXPECT_EQ(Cell(model, 0, TSignalsModel::colOutcome), QStringLiteral("отклонён 1/2"));
    // Incomplete and past StragglerSeconds: red; complete: not coloured.
    EXPECT_EQ(model->index(straggler, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 190, 190));
    EXPECT_FALSE(model->index(0, 0).data(Qt::BackgroundRole).isValid());

    // The operator clicks the straggler's row: its accounts with their results in words.
    QTest::mouseClick(Signals()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      Signals()->visualRect(model->index(straggler, TSignalsModel::colSymbol)).center());
    Settle();
    QAbstractItemModel* accounts = Accounts()->model();
    ASSERT_EQ(accounts->rowCount(), 2);
    EXPECT_EQ(Cell(accounts, 0, TSignalAccountsModel::colCode), QStringLiteral("C1"));
    EXPECT_EQ(Cell(accounts, 0, TSignalAccountsModel::colResult), QStringLiteral("выполнена"));
    // 45 is done−accepted for C1: (now−60000+70) − (now−60000+25).
    EXPECT_EQ(Cell(accounts, 0, TSignalAccountsModel::colHopDone), QStringLiteral("45"));
    EXPECT_EQ(Cell(accounts, 1, TSignalAccountsModel::colResult), QStringLiteral("ждёт ответа"));
    // C2, still waiting, is coloured in the accounts grid as well.
    EXPECT_TRUE(accounts->index(1, 0).data(Qt::BackgroundRole).isValid());

    // The answer comes: at the next tick the row is complete and the accounts show it.
    Bases.Exec(Bases.BridgePath(), QStringLiteral("UPDATE tOrderNumber SET status = 3 WHERE trans_id = 3"));
    Tick();
    EXPECT_EQ(Cell(model, RowOf(41), TSignalsModel::colOutcome), QStringLiteral("выполнен 2/2"));
    EXPECT_FALSE(model->index(RowOf(41), 0).data(Qt::BackgroundRole).isValid());
    EXPECT_EQ(Cell(accounts, 1, TSignalAccountsModel::colResult), QStringLiteral("выполнена"));
}

TEST_F(SignalsTabTest, TheReportShowsStatusesInWordsAndTheOrderGridsEachOrdersOutcome)
{
    Connect();
    AddAlert(QStringLiteral("ActiveOrders"), 41, QStringLiteral("SBER"), QStringLiteral("Buy 10 at 250.50 Limit"));
    // The same ID 41 is in two alert tables. Order 43 has no reports, so it has no outcome to
    // show.
    AddAlert(QStringLiteral("FilledOrders"), 41, QStringLiteral("SBER"), QStringLiteral("Buy 10 at Market"));
    AddAlert(QStringLiteral("ActiveOrders"), 43, QStringLiteral("SBER"), QStringLiteral("Buy 99 at 250.50 Limit"));
    // The cancellation points at order 41 through its "Order Number" column, not through ID.
    Bases.Insert(Bases.AlertsPath(), QStringLiteral("CanceledOrders"),
                 {{QStringLiteral("ID"), 7}, {QStringLiteral("Symbol"), QStringLiteral("SBER")},
                  {QStringLiteral("Order Number"), QStringLiteral("41")}});
    AddReport(1, 41, false, QStringLiteral("C1"), 3, 0);
    AddReport(2, 41, false, QStringLiteral("C2"), 3, 0);
    AddReport(3, 41, false, QStringLiteral("C1"), 3, 0); // the withdrawal of C1's order
    AddReport(4, 41, true, QStringLiteral("C1"), 3, 0);
    // C2's filled-order report has status 0, which gives the second word expected below.
    AddReport(5, 41, true, QStringLiteral("C2"), 0, 0);
    Tick();

    // Five report rows, one for each AddReport in this test.
    ASSERT_EQ(Window->DBGrid1->model()->rowCount(), 5);
    QStringList words;
    for (int row = 0; row < 5; ++row)
        words << Shown(Window->DBGrid1, row, kStatusWordsTitle);
    EXPECT_TRUE(words.contains(QStringLiteral("выполнена")));
    EXPECT_TRUE(words.contains(QStringLiteral("отправлена на сервер")));

    const auto outcome = [this](TDataGrid* grid, int row) {
        // The first read only starts the lookup of the outcome. The value is ready once Settle
        // turns the event loop, and the second read returns it.
        Shown(grid, row, kOutcomeTitle); // asks; read once the event loop turns
        Settle();
        return Shown(grid, row, kOutcomeTitle);
    };
    ASSERT_EQ(Window->RxDBGrid2->model()->rowCount(), 2);
    ASSERT_EQ(Window->RxDBGrid4->model()->rowCount(), 1);
    ASSERT_EQ(Window->RxDBGrid3->model()->rowCount(), 1);
    QStringList active{outcome(Window->RxDBGrid2, 0), outcome(Window->RxDBGrid2, 1)};
    // The order of the two active rows is not fixed, so they are sorted before comparing. Order 43
    // shows an empty outcome.
    active.sort();
    EXPECT_EQ(active, (QStringList{QString(), QStringLiteral("снят 1/2")})); // 43 was never sent
    EXPECT_EQ(outcome(Window->RxDBGrid4, 0), QStringLiteral("отправлен 2/2"));
    EXPECT_EQ(outcome(Window->RxDBGrid3, 0), QStringLiteral("снят 1/2"));

    // The next tick reads the shown outcomes again.
    Bases.Exec(Bases.BridgePath(), QStringLiteral("UPDATE tOrderNumber SET status = 3 WHERE trans_id = 5"));
    Tick();
    // One read is enough here: the tick itself read the shown outcomes again.
    EXPECT_EQ(Shown(Window->RxDBGrid4, 0, kOutcomeTitle), QStringLiteral("выполнен 2/2"));

    // Saved to a file, the worded columns keep their words (read afresh for every row).
    const auto saved = [this](TDataGrid* grid, const QString& title) {
        const QString path = Bases.FilePath(QStringLiteral("saved.csv"));
        // SaveGridCsv writes the grid to a file, which is then read back.
        SaveGridCsv(*grid, path);
        // Skips the first three bytes before decoding as UTF-8. Lines are split on CRLF, and the
        // first line holds the column titles separated by ';'.
        const QStringList lines = QString::fromUtf8(ReadWholeFile(path).mid(3)).split(QStringLiteral("\r\n"));
        const int column = int(lines.value(0).split(QLatin1Char(';')).indexOf(title));
        QStringList cells;
        // Skips the titles line and the empty piece after the final CRLF. value(column) gives an
        // empty cell if the title is missing.
        for (const QString& line : lines.mid(1, lines.size() - 2))
            cells << line.split(QLatin1Char(';')).value(column);
        return cells;
    };
    EXPECT_EQ(saved(Window->RxDBGrid4, kOutcomeTitle), QStringList{QStringLiteral("выполнен 2/2")});
    const QStringList savedWords = saved(Window->DBGrid1, kStatusWordsTitle);
    EXPECT_EQ(savedWords.size(), 5);
    // After the update all five reports have status 3. Every saved row therefore reads
    // "выполнена", even though the shown words earlier in this test were different.
    EXPECT_EQ(savedWords.count(QStringLiteral("выполнена")), 5);
}

} // namespace
