/*
 * Tests drive the program's main window over its real core, two test databases and a temporary
 * program folder, calling ticks and commands directly as the timers and the operator would. SetUp
 * writes a settings file, builds the core on the shared environment and log, points its settings
 * at the test files and shows the window over it. Every confirmation question is recorded in
 * Questions and answered from Answer, so no dialog blocks a test. The helpers insert rows into the
 * alert and bridge databases, read grid cells and titles in display form, click header sections
 * and read back the transaction file the program writes. A free helper answers real message boxes
 * from a zero-interval timer while some work runs, and one plain test checks the display
 * formatting functions on their own.
 */
#include "base/CodePage.h"
#include "shell/MainCore.h"
#include "shell/ui/About.h"
#include "shell/ui/DataGrid.h"
#include "shell/ui/GridFooter.h"
#include "shell/ui/HelpWindow.h"
#include "shell/ui/LogView.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/PositionsTab.h"
#include "shell/ui/Questions.h"
#include "shell/ui/TicketDialog.h"
#include "tests/support/OperatorKeys.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <QTextBrowser>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The real main window over the program's core, two test databases and a terminal folder.
// Ticks and commands are called as the timers and the operator would call them.
class MainWindowTest : public ::testing::Test {
protected:
    // Shared by the log and the core through its Environment; tests read its Clock, Errors and
    // Beeps to see what the program reported, and move the clock to order events in time.
    TTestEnvironment Env;
    TTestDatabases Bases;
    // The program folder is handed to the core with a trailing slash; SetUp writes the settings
    // file into it, and the window-state test reads that file back after the window saves its
    // state.
    QTemporaryDir ProgramDir;
    // Declared before Core and Window, so the log is built before them and destroyed after them,
    // and the core's hold on it stays valid for the whole test.
    TOperationLog Log{Env.Environment};
    std::unique_ptr<TMainCore> Core;
    std::unique_ptr<TfmMain> Window;
    // Each confirmation text the program asks, in order; tests compare its size before and after a
    // command to prove that a question was, or was not, asked.
    QStringList Questions;
    // The reply Confirm gives to every question: true unless a test sets it to false to play the
    // operator refusing.
    bool Answer = true;

    void SetUp() override
    {
        // The terminal folder the fixture's comment speaks of, created inside the databases'
        // folder before the core or its settings exist.
        QDir(Bases.Folder()).mkdir(QStringLiteral("quik"));
        // The log writes to a file in the test folder, so the exit test can compare the lines
        // already written with the lines held.
        Log.OpenFile(Bases.FilePath(QStringLiteral("Zovrant.log")));
        // A comma as decimal separator: every expected cell text below, such as "250,5" for 250.5
        // or "0,50" for a margin of 0.5, depends on it.
        Env.Environment.Regional.DecimalSeparator = QLatin1Char(',');
        // Replaces the question box: the text is noted and the fixture's Answer returned, so tests
        // can answer without any window opening.
        Env.Environment.Confirm = [this](const QString& text) {
            Questions << text;
            return Answer;
        };
        // Written before the core is built; the window-state test later checks that this key is
        // still in the file after the window has stored its own section.
        WriteWholeFile(QDir(ProgramDir.path()).filePath(QStringLiteral("Zovrant.ini")),
                       "[Quik]\r\nQuikConnectTimeOut=0\r\n");
        // The core is built only once the settings file exists, and gets the folder path with a
        // trailing slash appended.
        Core = std::make_unique<TMainCore>(Env.Environment, Log, ProgramDir.path() + QLatin1Char('/'));
        TSettings& s = Core->Settings();
        // Done before the window is built over the core, so the window starts from settings that
        // already name the test databases.
        PointAtTestFiles(s, Bases);
        Window = std::make_unique<TfmMain>(*Core);
        // A fixed size, so layout checks such as the portfolio pane's share of the window work
        // from a known height.
        Window->resize(992, 712);
        Window->show();
    }

    void TearDown() override
    {
        // The window goes before the core it was built on, so nothing in the window's teardown
        // reaches a core that is already gone.
        Window.reset();
        Core.reset();
    }

    // Runs the connect command as the tool bar button would.
    void Connect() { Core->Watch().actConnectToBaseExecute(); }
    // One tick of the table timer, called directly, so each test decides exactly when the grids
    // reread their tables.
    void Tick() { Core->Watch().timTable(); }

    // Inserts an alert row for a buy order with a default symbol, order text, system and
    // workspace; extra values go in over these, so a test names only what it checks.
    qint64 AddAlert(const QString& table, int id, const QVariantMap& extra = {})
    {
        QVariantMap values{{QStringLiteral("ID"), id}, {QStringLiteral("Symbol"), QStringLiteral("SBER")},
                           {QStringLiteral("OrderType"), QStringLiteral("LE")},
                           {QStringLiteral("Order"), QStringLiteral("Buy 10 at 250.50 Limit")},
                           {QStringLiteral("System"), QStringLiteral("Trend")},
                           {QStringLiteral("Workspace"), QStringLiteral("Demo.wsp")}};
        // QVariantMap::insert replaces a key already present, so an extra Symbol or Order
        // overrides the default rather than adding a second value.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            values.insert(it.key(), it.value());
        return Bases.Insert(Bases.AlertsPath(), table, values);
    }
    qint64 AddBridge(const QString& table, const QVariantMap& values)
    {
        // Inserts one row into a table of the bridge database, with exactly the values given.
        return Bases.Insert(Bases.BridgePath(), table, values);
    }

    static QString Cell(TDataGrid* grid, int row, int column)
    {
        // Reads the display role, so the text is the value as the grid shows it: formatted with
        // grouping, decimals and the regional separator.
        return grid->model()->index(row, column).data().toString();
    }
    // Every row's display text of one column, from the top down, in the grid's current order.
    static QStringList ColumnTexts(TDataGrid* grid, int column)
    {
        QStringList texts;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            texts << Cell(grid, row, column);
        return texts;
    }
    static QStringList Titles(TDataGrid* grid)
    {
        // Header texts in model column order; a section the operator moved does not change this
        // order.
        QStringList titles;
        for (int i = 0; i < grid->model()->columnCount(); ++i)
            titles << grid->model()->headerData(i, Qt::Horizontal).toString();
        return titles;
    }
    // Clicks the header as the operator would, so the grid's own sort handling runs rather than a
    // direct call.
    void ClickTitle(TDataGrid* grid, int column)
    {
        QHeaderView* header = grid->horizontalHeader();
        // The section's viewport position plus half its width gives its centre even when the
        // header is scrolled sideways.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    QStringList TriLines() const
    {
        // Reads the transaction file named by edtTRI, decodes it from code page 1251 and splits on
        // CRLF, skipping empty pieces, so a trailing line break adds nothing and a missing or
        // empty file gives an empty list.
        return FromCp1251(ReadWholeFile(Core->Settings().edtTRI)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
};

// A line the pre-trade limits refuse appears in the tab of refusals once the dispatch
// returns to the event loop, the newest refusal first.
TEST_F(MainWindowTest, RefusalsTabShowsTheRefusedLinesNewestFirst)
{
    Bases.SeedTwoClients();
    // Every security is capped at 5 lots; both orders below ask for more than that, so each is
    // refused once for each of the two seeded clients.
    Bases.Exec(Bases.BridgePath(), QStringLiteral("UPDATE tSecCode SET MaxLots = 5"));
    Core->Settings().rgpSingleMulti = 1;
    Core->Settings().rgpPositionSize = 0;
    Connect();
    TDataGrid* grid = Window->grdRiskRefusals;
    ASSERT_NE(grid, nullptr);
    // The refusals grid is the ninth page, index 8, as the captions in the next test list it.
    EXPECT_EQ(Window->PageControl1->indexOf(grid), 8);
    EXPECT_EQ(grid->model()->rowCount(), 0);

    TOmegaOrder order;
    order.Id = 41;
    order.Symbol = QStringLiteral("SBER");
    order.OrderType = QStringLiteral("LE");
    order.Order = QStringLiteral("Buy 10 at 250.50 Limit");
    order.System = QStringLiteral("Trend");
    order.Workspace = QStringLiteral("Demo.wsp");
    Core->Dispatcher().ProcessOrder(order, &TOrderBuilder::NewOrder, true);
    // One second later, so the second order's refusals are newer and come first in the grid.
    Env.Clock = Env.Clock.addSecs(1);
    order.Id = 42;
    order.Order = QStringLiteral("Buy 7 at 250.50 Limit");
    Core->Dispatcher().ProcessOrder(order, &TOrderBuilder::NewOrder, true);
    // Refused lines are never written to the transaction file, even before the event loop turns.
    EXPECT_TRUE(TriLines().isEmpty());
    // The grid takes the refusals only once the event loop turns, so both waits come before the
    // row count is read.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    // Two orders times two clients: four refused lines.
    ASSERT_EQ(grid->model()->rowCount(), 4);
    // Columns are found by title, so the test holds however the grid's columns are placed.
    const int orderColumn = int(Titles(grid).indexOf(QStringLiteral("№ ордера")));
    const int codeColumn = int(Titles(grid).indexOf(QStringLiteral("Код клиента")));
    const int ruleColumn = int(Titles(grid).indexOf(QStringLiteral("Лимит")));
    const int valueColumn = int(Titles(grid).indexOf(QStringLiteral("Значение")));
    // Newest first: order 42's two rows, then order 41's, and within each order client C1 before
    // C2.
    EXPECT_EQ(ColumnTexts(grid, orderColumn),
              (QStringList{QStringLiteral("42"), QStringLiteral("42"), QStringLiteral("41"), QStringLiteral("41")}));
    EXPECT_EQ(ColumnTexts(grid, codeColumn),
              (QStringList{QStringLiteral("C1"), QStringLiteral("C2"), QStringLiteral("C1"), QStringLiteral("C2")}));
    // The top row, order 42 for C1, names the limit that refused it and the quantity asked, 7.
    EXPECT_EQ(Cell(grid, 0, ruleColumn), QStringLiteral("MaxLots"));
    EXPECT_EQ(Cell(grid, 0, valueColumn), QStringLiteral("7"));
}

TEST_F(MainWindowTest, EveryTabShowsItsTableRowsAfterATick)
{
    const QStringList captions{QStringLiteral("Открытые позиции (QUIK)"), QStringLiteral("Открытые позиции (Omega)"),
                               QStringLiteral("Активные ордера"), QStringLiteral("Исполненные ордера"),
                               QStringLiteral("Снятые ордера"), QStringLiteral("Котировки"),
                               QStringLiteral("Отчет по транзакциям"), QStringLiteral("Журнал"),
                               QStringLiteral("Отказы"), QStringLiteral("Сигналы")};
    // Exactly ten pages, so a page added or removed fails here until the list of captions is
    // changed with it.
    ASSERT_EQ(Window->PageControl1->count(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(Window->PageControl1->tabText(i), captions[i]);
    EXPECT_EQ(Window->PageControl1->currentIndex(), 0);

    // An open position on the bridge side is in place before connecting; the other tables stay
    // empty until after the connect.
    AddBridge(QStringLiteral("tClientOpenPositions"),
              {{QStringLiteral("code"), QStringLiteral("C1")}, {QStringLiteral("symbol"), QStringLiteral("SBER")},
               {QStringLiteral("Position"), QStringLiteral("Long")}, {QStringLiteral("quantity"), 3}});
    Connect();
    // The grids are empty until their tables have rows; every one keeps its columns.
    EXPECT_EQ(Window->RxDBGrid5->model()->rowCount(), 0);
    // The quotes grid shows 21 columns even with no rows to fill them.
    EXPECT_EQ(Window->RxDBGrid5->model()->columnCount(), 21);

    Bases.Insert(Bases.AlertsPath(), QStringLiteral("OpenPositions"),
                 {{QStringLiteral("ID"), 1}, {QStringLiteral("Symbol"), QStringLiteral("SBER")},
                  {QStringLiteral("Entry Price"), 250.5}});
    // A large last price and a placed time, for the grouping and the regional date and time
    // checked below.
    AddAlert(QStringLiteral("ActiveOrders"), 2,
             {{QStringLiteral("Last"), 1234567.5},
              {QStringLiteral("Time Placed"), QDateTime(QDate(2026, 12, 10), QTime(9, 5, 7))}});
    AddAlert(QStringLiteral("FilledOrders"), 3, {{QStringLiteral("Fill Price"), 251.25}});
    AddAlert(QStringLiteral("CanceledOrders"), 4, {{QStringLiteral("Canceled Number"), QStringLiteral("77")}});
    AddBridge(QStringLiteral("tParam"), {{QStringLiteral("code"), QStringLiteral("SBER")},
                                         {QStringLiteral("stock"), QStringLiteral("Сбербанк")},
                                         {QStringLiteral("bid"), 1234.5}, {QStringLiteral("biddepth"), 1500000},
                                         {QStringLiteral("valtoday"), -9876543.219}, {QStringLiteral("lastchange"), 1.5}});
    AddBridge(QStringLiteral("tOrderNumber"), {{QStringLiteral("code"), QStringLiteral("C1")},
                                               {QStringLiteral("trans_id"), 7}, {QStringLiteral("status"), 3}});
    AddBridge(QStringLiteral("tPortfolio"), {{QStringLiteral("id_client"), QStringLiteral("C1")},
                                             {QStringLiteral("openassets"), 1000000.0}, {QStringLiteral("margin"), 0.5}});
    // One tick rereads every table, so each grid below has exactly the one row inserted above.
    Tick();

    // For each grid: the first and last titles and one cell of its single row in display form.
    struct TExpected {
        TDataGrid* Grid;
        QString FirstTitle;
        QString LastTitle;
        int Column; // a cell of the one row, as shown
        QString Text;
    };
    // Traced values: 1234567.5 with three decimals and grouping gives "1 234 567,500"; 1000000.0
    // with two gives "1 000 000,00"; 250.5 with no fixed decimals gives "250,5".
    const TExpected expected[] = {
        {Window->grdClientOpenPositions, QStringLiteral("Код клиента"), QStringLiteral("Интервал"), 3, QStringLiteral("3")},
        {Window->RxDBGrid1, QStringLiteral("ID позиции"), QStringLiteral("Номер заявки"), 4, QStringLiteral("250,5")},
        {Window->RxDBGrid2, QStringLiteral("ID ордера"), QStringLiteral("Итог"), 4, QStringLiteral("1 234 567,500")},
        {Window->RxDBGrid4, QStringLiteral("ID ордера"), QStringLiteral("Итог"), 4, QStringLiteral("251,25")},
        {Window->RxDBGrid3, QStringLiteral("ID ордера"), QStringLiteral("Итог"), 12, QStringLiteral("77")},
        {Window->RxDBGrid5, QStringLiteral("Бумага"), QStringLiteral("Код"), 1, QStringLiteral("1 234,500")},
        {Window->DBGrid1, QStringLiteral("Код клиента"), QStringLiteral("Статус словами"), 1, QStringLiteral("7")},
        {Window->grdPortfolio, QStringLiteral("Код"), QStringLiteral("Прибыль/убыток"), 1, QStringLiteral("1 000 000,00")},
    };
    for (const TExpected& e : expected) {
        // Names the grid in any failure inside the loop, since all eight grids run the same
        // checks.
        SCOPED_TRACE(e.Grid->objectName().toStdString());
        ASSERT_EQ(e.Grid->model()->rowCount(), 1);
        const QStringList titles = Titles(e.Grid);
        EXPECT_EQ(titles.first(), e.FirstTitle);
        EXPECT_EQ(titles.last(), e.LastTitle);
        EXPECT_EQ(Cell(e.Grid, 0, e.Column), e.Text);
        EXPECT_FALSE(e.Grid->verticalHeader()->isHidden()); // the row indicator
        // The first column can be widened by the operator.
        EXPECT_EQ(e.Grid->horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    }
    // The quotes' formats: grouped counts, two-decimal amounts, a column without a format.
    EXPECT_EQ(Cell(Window->RxDBGrid5, 0, 0), QStringLiteral("Сбербанк"));
    EXPECT_EQ(Cell(Window->RxDBGrid5, 0, 2), QStringLiteral("1 500 000"));
    // -9876543.219 rounded to two decimals, grouped, with its sign kept: "-9 876 543,22".
    EXPECT_EQ(Cell(Window->RxDBGrid5, 0, 11), QStringLiteral("-9 876 543,22"));
    EXPECT_EQ(Cell(Window->RxDBGrid5, 0, 9), QStringLiteral("1,5")); // the regional separator
    EXPECT_EQ(Cell(Window->RxDBGrid2, 0, 6), QStringLiteral("10.12.2026 9:05:07")); // regional date and time
    EXPECT_EQ(Cell(Window->grdPortfolio, 0, 7), QStringLiteral("0,50")); // "#0.00"
    EXPECT_EQ(Cell(Window->grdPortfolio, 0, 8), QString());              // no leverage given
}

TEST_F(MainWindowTest, TitleClickSortsFilledOrdersAndATickKeepsRowWidthsScrollAndSort)
{
    const QStringList symbols{QStringLiteral("GAZP"), QStringLiteral("AFLT"), QStringLiteral("SBER"),
                              QStringLiteral("LKOH")};
    // id % 4 picks the symbol, so ids 1 to 80 cycle through four symbols, twenty rows each, and
    // the database's order is not the symbols' order.
    for (int id = 1; id <= 80; ++id)
        AddAlert(QStringLiteral("FilledOrders"), id, {{QStringLiteral("Symbol"), symbols[id % 4]}});
    TDataGrid* grid = Window->RxDBGrid4;
    // The grid's model keeps Qt's rules through every reset, insertion and sort below.
    QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    Connect();
    // No sort yet: -1 means no section carries the indicator.
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), -1);
    Window->PageControl1->setCurrentWidget(grid);
    ASSERT_EQ(grid->model()->rowCount(), 80);
    EXPECT_EQ(Cell(grid, 0, 0), QStringLiteral("1")); // the database's order

    ClickTitle(grid, 1); // "Символ"
    QStringList shown = ColumnTexts(grid, 1);
    QStringList sorted = shown;
    // A sorted copy of what is shown; if the two are equal, column 1 is in ascending order.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(shown, sorted);
    EXPECT_EQ(shown.first(), QStringLiteral("AFLT"));
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorSection(), 1);

    // The operator's view: a row, a width, a scrolled position.
    grid->selectRow(50);
    // The id of the selected row, to find the same record again after the tick has put a new row
    // above it.
    const QString chosenId = Cell(grid, 50, 0);
    EXPECT_EQ(Core->DatMod().tFilledOrders().RecNo(), 50); // the grid's row is the table's
    // The width, the scroll position and the chosen row are each checked after the next tick.
    grid->horizontalHeader()->resizeSection(3, 222);
    grid->verticalScrollBar()->setValue(30);
    const int scrolled = grid->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    // A symbol that sorts before all the others, so with the sort kept it lands in the top row and
    // shifts every other row down one.
    AddAlert(QStringLiteral("FilledOrders"), 81, {{QStringLiteral("Symbol"), QStringLiteral("AAAA")}});
    Tick();
    ASSERT_EQ(grid->model()->rowCount(), 81);
    shown = ColumnTexts(grid, 1);
    EXPECT_EQ(shown.first(), QStringLiteral("AAAA")); // still by symbol
    EXPECT_EQ(grid->horizontalHeader()->sectionSize(3), 222);
    EXPECT_EQ(grid->verticalScrollBar()->value(), scrolled);
    ASSERT_TRUE(grid->currentIndex().isValid());
    // The selection follows the record and not the row number: after the new top row the chosen
    // record sits one row lower, yet the current row still holds its id.
    EXPECT_EQ(Cell(grid, grid->currentIndex().row(), 0), chosenId);

    // A tick that brings nothing tells no grid of any change, so nothing is repainted.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    // The main window's own grids; the dialogs' grids are not refreshed by a tick.
    for (TDataGrid* each : Window->centralWidget()->findChildren<TDataGrid*>()) {
        // Three spies for each grid: reset, changed cells and inserted rows each count as telling
        // the grid of a change.
        spies.push_back(std::make_unique<QSignalSpy>(each->model(), &QAbstractItemModel::modelReset));
        spies.push_back(std::make_unique<QSignalSpy>(each->model(), &QAbstractItemModel::dataChanged));
        spies.push_back(std::make_unique<QSignalSpy>(each->model(), &QAbstractItemModel::rowsInserted));
    }
    // 27 spies: nine grids in the central widget, three signals each.
    ASSERT_EQ(spies.size(), 27u);
    Tick();
    for (const auto& spy : spies)
        EXPECT_EQ(spy->count(), 0) << spy->signal().toStdString();

    // A tick that brings nothing leaves the grid as it is.
    const int row = grid->currentIndex().row();
    // A second empty tick, checked against the row and scroll position left by the first.
    Tick();
    EXPECT_EQ(grid->currentIndex().row(), row);
    EXPECT_EQ(grid->verticalScrollBar()->value(), scrolled);
}

TEST_F(MainWindowTest, DeletingAnOpenPositionAsksAndARefusalKeepsTheRow)
{
    // Two open positions, C1 and C2, so deleting the second leaves C1 alone in the grid.
    for (const char* code : {"C1", "C2"})
        AddBridge(QStringLiteral("tClientOpenPositions"),
                  {{QStringLiteral("code"), QString::fromLatin1(code)}, {QStringLiteral("symbol"), QStringLiteral("SBER")},
                   {QStringLiteral("quantity"), 1}});
    Connect();
    TDataGrid* grid = Window->grdClientOpenPositions;
    ASSERT_EQ(grid->model()->rowCount(), 2);
    grid->setFocus();
    // The second row, C2, selected with focus on the grid, so the key below goes to the grid and
    // acts on that row.
    grid->selectRow(1);

    // The question is refused: the row stays both in the grid and in the database.
    Answer = false;
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(Bases.Scalar(Bases.BridgePath(), QStringLiteral("SELECT COUNT(*) FROM tClientOpenPositions")).toInt(), 2);

    Answer = true;
    // Confirmed this time: C2 is gone from the grid and from the table, and C1 is left first.
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Questions.size(), 2);
    ASSERT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(Cell(grid, 0, 0), QStringLiteral("C1"));
    EXPECT_EQ(Bases.Scalar(Bases.BridgePath(), QStringLiteral("SELECT code FROM tClientOpenPositions")).toString(),
              QStringLiteral("C1"));

    // The grids of the alert tables are read-only: nothing asks, nothing goes.
    AddAlert(QStringLiteral("FilledOrders"), 1);
    Tick();
    Window->RxDBGrid4->setFocus();
    Window->RxDBGrid4->selectRow(0);
    // Ctrl+Delete on an alert grid asks no question, so the count stays at 2 and the row stays.
    QTest::keyClick(Window->RxDBGrid4, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(Questions.size(), 2);
    EXPECT_EQ(Window->RxDBGrid4->model()->rowCount(), 1);
    // The model reports its cells as not editable and refuses setData, so the symbol is still the
    // one inserted.
    EXPECT_FALSE(Window->RxDBGrid4->model()->flags(Window->RxDBGrid4->model()->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(Window->RxDBGrid4->model()->setData(Window->RxDBGrid4->model()->index(0, 1), QStringLiteral("GAZP")));
    EXPECT_EQ(Cell(Window->RxDBGrid4, 0, 1), QStringLiteral("SBER"));

    // A changed cell of an open position is stored; Insert adds a row to fill in.
    ASSERT_TRUE(grid->model()->flags(grid->model()->index(0, 3)) & Qt::ItemIsEditable);
    // setData on an open position writes to the database at once: the stored quantity reads back
    // as 7.
    EXPECT_TRUE(grid->model()->setData(grid->model()->index(0, 3), 7));
    EXPECT_EQ(Bases.Scalar(Bases.BridgePath(), QStringLiteral("SELECT quantity FROM tClientOpenPositions")).toInt(), 7);
    grid->setFocus();
    // Insert puts the open positions' data set into insert state with a new row in the grid to
    // fill.
    QTest::keyClick(grid, Qt::Key_Insert);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(Core->DatMod().tClientOpenPositions().State(), TDataSet::TState::Insert);
}

TEST_F(MainWindowTest, OpenPositionAddedWithKeysLeavesTheCursorWhereTheOperatorMovedIt)
{
    for (const char* code : {"C1", "C2"})
        AddBridge(QStringLiteral("tClientOpenPositions"),
                  {{QStringLiteral("code"), QString::fromLatin1(code)}, {QStringLiteral("symbol"), QStringLiteral("SBER")},
                   {QStringLiteral("quantity"), 1}});
    Connect();
    // The window is made active first, so keys sent to its window handle reach the focused grid.
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    TDataGrid* grid = Window->grdClientOpenPositions;
    grid->setFocus();
    // Keys go through the window handle, as the platform delivers them, rather than straight to a
    // widget.
    QWindow* keys = Window->windowHandle();
    // Insert, the client's code, Tab, the symbol; then up to the row above, whose symbol
    // the operator changes: storing the new row on the way must not move the cursor to
    // that row's code.
    PressKey(keys, Qt::Key_Insert);
    TypeKeys(keys, QStringLiteral("C3"));
    PressKey(keys, Qt::Key_Tab);
    TypeKeys(keys, QStringLiteral("GAZP"));
    // Up leaves the new row; the cursor lands on row 1, column 1: the symbol of C2, not its code.
    PressKey(keys, Qt::Key_Up);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(grid->currentIndex().column(), 1);
    TypeKeys(keys, QStringLiteral("LKOH"));
    PressKey(keys, Qt::Key_Return);
    EXPECT_TRUE(Env.Errors.isEmpty()) << Env.Errors.join(QLatin1Char('\n')).toStdString();
    QStringList stored;
    // Rows read one at a time in id order with OFFSET: C1 unchanged, C2's symbol replaced, and the
    // new row stored with what was typed.
    for (int i = 0; i < 3; ++i)
        stored << Bases.Scalar(Bases.BridgePath(),
                               QStringLiteral("SELECT code || '|' || symbol FROM tClientOpenPositions ORDER BY id LIMIT 1 OFFSET ?"),
                               {i}).toString();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("C1|SBER"), QStringLiteral("C2|LKOH"), QStringLiteral("C3|GAZP")}));
    // Three rows in all: the new row is stored once, without a second copy.
    EXPECT_EQ(Bases.Scalar(Bases.BridgePath(), QStringLiteral("SELECT COUNT(*) FROM tClientOpenPositions")).toInt(), 3);
}

TEST_F(MainWindowTest, ManualCommandsFollowThePageAndSendTheSelectedRow)
{
    TSettings& s = Core->Settings();
    s.edtTime1 = QStringLiteral("00:00:00");
    s.edtTime2 = QStringLiteral("23:59:59");
    s.rgpPositionSize = 0;
    s.edtCode = QStringLiteral("C0");
    // A tradable security with a lot size of 10, so an order of 10 shares becomes one lot on the
    // ticket.
    AddBridge(QStringLiteral("tSecCode"),
              {{QStringLiteral("SecCode"), QStringLiteral("SBER")}, {QStringLiteral("Ticker"), QStringLiteral("SBER")},
               {QStringLiteral("Class_Code"), QStringLiteral("TQBR")}, {QStringLiteral("LotSize"), 10},
               {QStringLiteral("Traded"), true}, {QStringLiteral("Digits"), 2}, {QStringLiteral("Slippage"), 0.1}});
    AddAlert(QStringLiteral("ActiveOrders"), 1, {{QStringLiteral("Order"), QStringLiteral("Buy 10 at 100,00 Limit")}});
    // Two active orders at different prices; the ticket must show the second one's price, the row
    // the operator picks.
    AddAlert(QStringLiteral("ActiveOrders"), 2, {{QStringLiteral("Order"), QStringLiteral("Buy 10 at 200,00 Limit")}});

    QTabWidget* pages = Window->PageControl1;
    // Not connected: no page enables them.
    pages->setCurrentWidget(Window->RxDBGrid2);
    EXPECT_FALSE(Window->actSendNewOrderManual->isEnabled());
    // Connecting on the page changes nothing until the operator changes the tab.
    Core->Watch().StartUp();
    Connect();
    ASSERT_TRUE(Core->DatMod().conOmega().Connected());
    EXPECT_FALSE(Window->actSendNewOrderManual->isEnabled());

    struct TCase {
        QWidget* Page;
        bool Enabled;
    };
    // Only the active and filled order pages enable the two commands; the log, positions and
    // cancelled orders do not. The last case goes back to the active orders page for the ticket
    // below.
    const TCase cases[] = {{Window->RxDBGrid4, true}, {Window->mLog, false}, {Window->tabPositions, false},
                           {Window->RxDBGrid3, false}, {Window->RxDBGrid2, true}};
    for (const TCase& c : cases) {
        pages->setCurrentWidget(c.Page);
        EXPECT_EQ(Window->actSendNewOrderManual->isEnabled(), c.Enabled) << c.Page->objectName().toStdString();
        EXPECT_EQ(Window->actSendKillOrderManual->isEnabled(), c.Enabled) << c.Page->objectName().toStdString();
    }

    // The operator picks the second order: the command shows its ticket and sends nothing.
    ASSERT_EQ(Window->RxDBGrid2->model()->rowCount(), 2);
    Window->RxDBGrid2->selectRow(1);
    TfmTicket* ticket = Window->fmTicket;
    // Counts rows in the booking table: it stays zero until an order is actually sent.
    auto bookings = [this] {
        return Bases.Scalar(Bases.BridgePath(), QStringLiteral("SELECT COUNT(*) FROM tOrderNumber")).toInt();
    };
    // First cancelled, then sent, from the same row, so the sent line must still carry number 0
    // after the cancelled ticket.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "sent" : "cancelled");
        Window->actSendNewOrderManual->trigger();
        ASSERT_TRUE(ticket->isVisible());
        EXPECT_EQ(ticket->windowTitle(), QStringLiteral("Выставить ордер вручную"));
        ASSERT_EQ(ticket->grdLines->rowCount(), 1);
        auto cell = [ticket](int column) { return ticket->grdLines->item(0, column)->text(); };
        EXPECT_EQ(cell(TfmTicket::colClient), QStringLiteral("C0"));
        EXPECT_EQ(cell(TfmTicket::colAction), QStringLiteral("NEW_ORDER"));
        EXPECT_EQ(cell(TfmTicket::colOperation), QStringLiteral("B"));
        EXPECT_EQ(cell(TfmTicket::colSecurity), QStringLiteral("SBER (TQBR)"));
        EXPECT_EQ(cell(TfmTicket::colQuantity), QStringLiteral("1")); // 10 shares, lots of 10
        // The second order's price, shown with two digits and the regional comma.
        EXPECT_EQ(cell(TfmTicket::colPrice), QStringLiteral("200,00"));
        // The tooltip holds the whole line the ticket would send; the sent case checks the file
        // against it.
        const QString shown = ticket->grdLines->item(0, TfmTicket::colPrice)->toolTip();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("TRANS_ID =0;ACTION=NEW_ORDER;"))) << shown.toStdString();
        EXPECT_TRUE(TriLines().isEmpty());
        EXPECT_EQ(bookings(), 0);
        // Enter does not send: only a click on "Отправить" does.
        QTest::keyClick(ticket, Qt::Key_Return);
        ASSERT_TRUE(ticket->isVisible());
        EXPECT_TRUE(TriLines().isEmpty());

        // The loop's choice of button; the ticket closes either way.
        QTest::mouseClick(confirm ? ticket->btnSend : ticket->btnCancel, Qt::LeftButton);
        EXPECT_FALSE(ticket->isVisible());
        EXPECT_TRUE(Env.Errors.isEmpty()) << Env.Errors.join(QLatin1Char('\n')).toStdString();
        const QStringList log = LogLinesOf(Log);
        if (!confirm) {
            // Nothing written, booked or numbered: the next ticket shows number 0 again.
            EXPECT_TRUE(TriLines().isEmpty());
            EXPECT_EQ(bookings(), 0);
            EXPECT_TRUE(log.last().endsWith(QStringLiteral(
                "Ручная команда \"Выставить ордер вручную\": ордер # 2 (ActiveOrders) не отправлен, оператор отменил "
                "отправку.")))
                << log.last().toStdString();
            continue;
        }
        // The line sent is the one the ticket showed, and the log names it a manual command.
        EXPECT_EQ(TriLines(), QStringList{shown}) << log.join(QLatin1Char('\n')).toStdString();
        // Sending books one row for the order.
        EXPECT_EQ(bookings(), 1);
        // The confirmed send is logged exactly once.
        EXPECT_EQ(log.filter(QStringLiteral("Ручная команда \"Выставить ордер вручную\": ордер # 2 (ActiveOrders) "
                                            "отправляется, оператор подтвердил."))
                      .size(),
                  1);
    }
}

TEST_F(MainWindowTest, ExitWhileWatchingAsksAndLogsThatWatchingStopped)
{
    TSettings& s = Core->Settings();
    s.edtCode = QStringLiteral("C0");
    // A client code and account are set so that watching can start.
    s.edtAccountMicex = QStringLiteral("ACC-C0");
    Core->Watch().StartUp();
    Connect();
    Core->Watch().actStartWatchExecute();
    ASSERT_TRUE(Core->Watch().Watching()) << Env.Errors.join(QLatin1Char('\n')).toStdString();

    // "No": the program goes on watching.
    Answer = false;
    // The exit command asks the question about exiting while watching; the "no" answer leaves the
    // window open and watching on.
    Window->actExit->trigger();
    EXPECT_EQ(Questions, QStringList{TMainCore::ExitWhileWatchingQuestion()});
    EXPECT_TRUE(Window->isVisible());
    EXPECT_TRUE(Core->Watch().Watching());

    // "Yes" from the tray menu: watching stops, the log says so, the window closes.
    Answer = true;
    const int before = Log.LineCount();
    // The tray menu's last item is its exit, as the tray test below checks by text.
    Window->RxTrayIcon1->contextMenu()->actions().last()->trigger();
    EXPECT_EQ(Questions.size(), 2);
    EXPECT_FALSE(Window->isVisible());
    EXPECT_FALSE(Core->Watch().Watching());
    const QStringList logged = LogLinesOf(Log).mid(before);
    // Exactly two lines since the count taken before: the exit notice first, then the stop notice.
    ASSERT_EQ(logged.size(), 2) << logged.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(logged[0].endsWith(QStringLiteral("Выход из программы по команде оператора во время загрузки ордеров.")));
    EXPECT_TRUE(logged[1].endsWith(QStringLiteral("Загрузка ордеров остановлена.")));
    EXPECT_EQ(Log.LoggedLineCount(), Log.LineCount()) << "in the file before the program ends";

    // Not watching: closing asks nothing.
    Window->show();
    // Closing while not watching asks no question, so the count stays at 2.
    Window->close();
    EXPECT_EQ(Questions.size(), 2);
    EXPECT_FALSE(Window->isVisible());
}

TEST_F(MainWindowTest, StatusPanelsSurviveACommandHint)
{
    auto* button = qobject_cast<QToolButton*>(Window->ToolBar1->widgetForAction(Window->actConnectToBase));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QStringLiteral("Подключиться к базам данных"));
    // What a button or a menu item sends up when the mouse rests on it.
    QStatusTipEvent hint(QStringLiteral("Подключиться к базам данных"));
    // The hint is sent as the button would send it, and the mouse is moved onto the button too;
    // both ways, the status bar shows no message and every panel stays visible.
    QApplication::sendEvent(button, &hint);
    QTest::mouseMove(button);
    EXPECT_TRUE(Window->statusBar()->currentMessage().isEmpty());
    for (QLabel* panel : Window->StatusPanels)
        EXPECT_TRUE(panel->isVisible()) << panel->text().toStdString();
    // The panels' texts are the ones set at start, before any connect.
    EXPECT_EQ(Window->StatusPanels[0]->text(), QStringLiteral("Подключение к Omega: Нет"));
    EXPECT_EQ(Window->StatusPanels[3]->text(), QStringLiteral("Отправлено транзакций: 0/0/0"));
}

TEST_F(MainWindowTest, PortfolioFooterShowsTheTotalsOfEachTick)
{
    // The footer's twelve cells, in column order.
    auto footer = [this] {
        QStringList texts;
        for (int i = 0; i < 12; ++i)
            texts << Window->grdPortfolioFooter->Text(i);
        return texts;
    };
    Connect();
    // An empty portfolio: zero counts, zero sums, nothing under the leverage.
    EXPECT_EQ(footer(), (QStringList{QStringLiteral("0"), QStringLiteral("0,00"), QStringLiteral("0,00"),
                                     QStringLiteral("0,00"), QStringLiteral("0,00"), QStringLiteral("0,00"),
                                     QStringLiteral("0,00"), QStringLiteral("0"), QString(), QStringLiteral("0,00"),
                                     QStringLiteral("0,00"), QStringLiteral("0,00")}));

    // Inserts a portfolio row; the leverage is 3.0 for every client.
    auto addPortfolio = [this](const QString& client, double open, double shorts, double longs, double cur,
                               double openAll, double curAll, double margin, double curLeverage, double change,
                               double profit) {
        AddBridge(QStringLiteral("tPortfolio"),
                  {{QStringLiteral("id_client"), client}, {QStringLiteral("openassets"), open},
                   {QStringLiteral("shorts"), shorts}, {QStringLiteral("longs"), longs},
                   {QStringLiteral("curassets"), cur}, {QStringLiteral("openallassets"), openAll},
                   {QStringLiteral("curallassets"), curAll}, {QStringLiteral("margin"), margin},
                   {QStringLiteral("leverage"), 3.0}, {QStringLiteral("curleverage"), curLeverage},
                   {QStringLiteral("change"), change}, {QStringLiteral("profitloss"), profit}});
    };
    addPortfolio(QStringLiteral("C1"), 1000000.5, 10, 20, 1500.25, 2000, 3000, 80, 1.25, 0.25, 2500.5);
    addPortfolio(QStringLiteral("C2"), 234567.25, 5, 0, 499.75, 1000, 1000, 76, 1.75, -0.75, -1250.25);
    // Traced: open assets 1000000.5 + 234567.25 = 1234567.75; shorts 10 + 5 = 15; current assets
    // 1500.25 + 499.75 = 2000; margin (80 + 76) / 2 = 78; current leverage (1.25 + 1.75) / 2 =
    // 1.5; change (0.25 - 0.75) / 2 = -0.25; profit 2500.5 - 1250.25 = 1250.25.
    Tick();
    // Sums of the two rows, and the averages of margin, current leverage and change.
    EXPECT_EQ(footer(), (QStringList{QStringLiteral("2"), QStringLiteral("1 234 567,75"), QStringLiteral("15,00"),
                                     QStringLiteral("20,00"), QStringLiteral("2 000,00"), QStringLiteral("3 000,00"),
                                     QStringLiteral("4 000,00"), QStringLiteral("78"), QString(), QStringLiteral("1,50"),
                                     QStringLiteral("-0,25"), QStringLiteral("1 250,25")}));
}

TEST_F(MainWindowTest, ToolBarAndMenusCarryEveryCommandInOrder)
{
    struct TCommand {
        QAction* Action;
        QString Caption;
        QString Hint;
        bool EnabledAtStart;
    };
    // Each command's caption, hint and enabled state before connecting; the kill-order command's
    // caption is its own object name.
    const TCommand commands[] = {
        {Window->actStartWatch, QStringLiteral("Начать загрузку"), QStringLiteral("Начать загрузку"), false},
        {Window->actStopWatch, QStringLiteral("Остановить загрузку"), QStringLiteral("Остановить загрузку"), false},
        {Window->actSendNewOrderManual, QStringLiteral("Отправить ордер в Quik"), QStringLiteral("Выставить ордер вручную"), false},
        {Window->actSendKillOrderManual, QStringLiteral("actSendKillOrderManual"), QStringLiteral("Отменить ордер"), false},
        {Window->actKillSwitch, QStringLiteral("Аварийная остановка"),
         QStringLiteral("Аварийная остановка: снять все заявки и блокировать новые ордера"), true},
        {Window->actResumeTrading, QStringLiteral("Возобновить торговлю"), QStringLiteral("Возобновить торговлю"), false},
        {Window->actClients, QStringLiteral("Клиенты"), QStringLiteral("Клиенты"), true},
        {Window->actOpt, QStringLiteral("&Настройки..."), QStringLiteral("Настройки"), true},
        {Window->actConnectToBase, QStringLiteral("Подключиться"), QStringLiteral("Подключиться к базам данных"), true},
        {Window->actExit, QStringLiteral("&Выход"), QStringLiteral("Выход"), true},
        {Window->actHelpCont, QStringLiteral("Вызов справки"), QStringLiteral("Справка"), true},
        {Window->actAbout, QStringLiteral("&О программе..."), QStringLiteral("О программе..."), true},
    };
    for (const TCommand& c : commands) {
        EXPECT_EQ(c.Action->text(), c.Caption);
        EXPECT_EQ(c.Action->toolTip(), c.Hint) << c.Caption.toStdString();
        EXPECT_EQ(c.Action->isEnabled(), c.EnabledAtStart) << c.Caption.toStdString();
    }

    // Each entry: a command's caption, or "-" for a separator.
    auto entries = [](const QList<QAction*>& actions) {
        QStringList texts;
        for (QAction* action : actions)
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return texts;
    };
    // The tool bar's order, with separators as "-"; the resume command is not on it.
    EXPECT_EQ(entries(Window->ToolBar1->actions()),
              (QStringList{QStringLiteral("Начать загрузку"), QStringLiteral("Остановить загрузку"), QStringLiteral("-"),
                           QStringLiteral("Отправить ордер в Quik"), QStringLiteral("actSendKillOrderManual"),
                           QStringLiteral("-"), QStringLiteral("Аварийная остановка"), QStringLiteral("-"),
                           QStringLiteral("Клиенты"), QStringLiteral("&Настройки..."),
                           QStringLiteral("Подключиться"), QStringLiteral("-"), QStringLiteral("&Выход"),
                           QStringLiteral("Вызов справки")}));
    // Large tool bar icons.
    EXPECT_EQ(Window->ToolBar1->iconSize(), QSize(32, 32));
    EXPECT_EQ(entries(Window->menuBar()->actions()),
              (QStringList{QStringLiteral("&Файл"), QStringLiteral("&Настройки"), QStringLiteral("&Справка")}));
    const QList<QAction*> menus = Window->menuBar()->actions();
    EXPECT_EQ(entries(menus[0]->menu()->actions()),
              (QStringList{QStringLiteral("Начать загрузку"), QStringLiteral("Остановить загрузку"), QStringLiteral("-"),
                           QStringLiteral("Аварийная остановка"), QStringLiteral("Возобновить торговлю"),
                           QStringLiteral("Сбросить тревогу"), QStringLiteral("-"), QStringLiteral("Сохранить в CSV..."), QStringLiteral("-"),
                           QStringLiteral("&Выход")}));
    EXPECT_EQ(entries(menus[1]->menu()->actions()),
              (QStringList{QStringLiteral("Клиенты..."), QStringLiteral("&Настройки...")}));
    EXPECT_EQ(entries(menus[2]->menu()->actions()),
              (QStringList{QStringLiteral("Вызов справки"), QStringLiteral("&О программе...")}));
    // Every item of the File menu other than a separator carries an icon.
    for (QAction* item : menus[0]->menu()->actions())
        EXPECT_TRUE(item->isSeparator() || !item->icon().isNull()) << item->text().toStdString();

    // The help command opens the manual at its contents; F1 at the main window's topic.
    EXPECT_FALSE(Window->fmHelp->isVisible());
    Window->actHelpCont->trigger();
    EXPECT_TRUE(Window->fmHelp->isVisible());
    EXPECT_TRUE(Window->fmHelp->Text->toPlainText().contains(QStringLiteral("Главное окно")));
    Window->fmHelp->hide();
    // The help window is hidden and the main window active again, so F1 sent to its window handle
    // reaches the main window's topic.
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    QTest::keyClick(Window->windowHandle(), Qt::Key_F1);
    EXPECT_TRUE(Window->fmHelp->isVisible());
}

// The current tab's grid goes to the file the operator chooses, from the "Файл" menu and
// from a grid's context menu; the log's tab has no grid to save, and a cancelled choice
// writes nothing.
TEST_F(MainWindowTest, GridsAreSavedToTheChosenCsvFile)
{
    Connect();
    AddAlert(QStringLiteral("FilledOrders"), 3, {{QStringLiteral("Fill Price"), 251.25}});
    AddAlert(QStringLiteral("FilledOrders"), 4, {{QStringLiteral("Fill Price"), 99.5}});
    Tick();
    QStringList offered;
    QString chosen = Bases.FilePath(QStringLiteral("filled.csv"));
    // Stands in for the file dialog: records the file name offered and returns the fixture's
    // choice, where an empty one means cancelled.
    Window->SaveFileChooser = [&](QWidget*, const QString& suggested) {
        offered << QFileInfo(suggested).fileName();
        return chosen;
    };

    Window->PageControl1->setCurrentWidget(Window->mLog);
    // The log's page has no grid, so saving is disabled there.
    EXPECT_FALSE(Window->actSaveCsv->isEnabled());
    Window->PageControl1->setCurrentWidget(Window->RxDBGrid4);
    ASSERT_TRUE(Window->actSaveCsv->isEnabled());
    Window->actSaveCsv->trigger();
    // The name offered is the tab's caption followed by the test clock's date and time.
    ASSERT_EQ(offered, QStringList{QStringLiteral("Исполненные ордера 2008-12-09 09-05.csv")});
    // The first three bytes are skipped before decoding; splitting on CRLF gives the title line,
    // two data lines and the empty piece after the final line break, hence four.
    const QStringList lines = QString::fromUtf8(ReadWholeFile(chosen).mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].split(QLatin1Char(';')), Titles(Window->RxDBGrid4));
    // The price column found by its field name; the file keeps a point, "251.25", where the grid
    // shows "251,25".
    const int price = Window->RxDBGrid4->GridModel().ColumnOf(QStringLiteral("Fill Price"));
    EXPECT_EQ(lines[1].split(QLatin1Char(';')).value(price), QStringLiteral("251.25"));
    EXPECT_EQ(lines[2].split(QLatin1Char(';')).value(price), QStringLiteral("99.5"));
    EXPECT_TRUE(LogLinesOf(Log).last().contains(QStringLiteral("сохранена в файл"))) << LogLinesOf(Log).last().toStdString();

    // The portfolio's context menu carries the same command; the operator cancels.
    QAction* save = nullptr;
    // Finds the context-menu action with the same caption as the save command; if none matches it
    // stays null.
    for (QAction* action : Window->grdPortfolio->actions())
        save = action->text() == Window->actSaveCsv->text() ? action : save;
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(Window->grdPortfolio->contextMenuPolicy(), Qt::ActionsContextMenu);
    // An empty choice is a cancel: nothing is written, so filled.csv remains the only file.
    chosen.clear();
    save->trigger();
    EXPECT_EQ(offered.last(), QStringLiteral("Портфель 2008-12-09 09-05.csv"));
    EXPECT_EQ(QDir(Bases.Folder()).entryList({QStringLiteral("*.csv")}), QStringList{QStringLiteral("filled.csv")});

    // A file that cannot be written is told in the error box, not logged as saved.
    chosen = Bases.FilePath(QStringLiteral("no such folder/p.csv"));
    save->trigger();
    // A file that cannot be written gives one error naming its path.
    ASSERT_EQ(Env.Errors.size(), 1);
    EXPECT_TRUE(Env.Errors[0].contains(chosen));
}

// Answers each message box that opens while `work` runs with the key, as the operator
// would; the texts of the boxes answered.
QStringList AnswerBoxes(Qt::Key key, const std::function<void()>& work)
{
    QStringList asked;
    // A zero-interval timer fires on each turn of the event loop, including the modal loop a box
    // runs, so it can answer a box opened from within work.
    QTimer operatorHand;
    operatorHand.setInterval(0);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A turn with no box up, or one not yet shown, does nothing.
        if (!box || !box->isVisible())
            return;
        asked << box->text();
        // The key goes to the box itself: Escape takes its escape button, Return its default.
        QTest::keyClick(box, key);
    });
    operatorHand.start();
    work();
    // Stopped once work returns, so no later box is answered by mistake.
    operatorHand.stop();
    return asked;
}

TEST_F(MainWindowTest, KillSwitchAsksOnceEnterConfirmsAndTheBlockShowsUntilTradingResumes)
{
    Connect();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));

    // Ctrl+Alt+K asks; Escape keeps trading on.
    QStringList asked = AnswerBoxes(Qt::Key_Escape, [this] {
        // Ctrl+Alt+K sent to the window handle, as the operator would type it.
        QTest::keyClick(Window->windowHandle(), Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    });
    // Exactly one box asked, and the switch is still off after Escape.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(QStringLiteral("снять все действующие заявки")));
    EXPECT_FALSE(Core->KillSwitch().Engaged());
    EXPECT_TRUE(Env.Errors.isEmpty());

    // The tool bar's button asks once; Enter confirms.
    auto* button = qobject_cast<QToolButton*>(Window->ToolBar1->widgetForAction(Window->actKillSwitch));
    ASSERT_NE(button, nullptr);
    // A click on the tool bar button, with Return answering its one question.
    asked = AnswerBoxes(Qt::Key_Return, [button] { QTest::mouseClick(button, Qt::LeftButton); });
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(Core->KillSwitch().Engaged());
    ASSERT_EQ(Env.Errors.size(), 1); // the command's one report
    EXPECT_TRUE(Env.Errors[0].startsWith(QStringLiteral("Аварийная остановка: загрузка ордеров остановлена")));
    // While engaged, the window title carries a marker and resuming is enabled.
    EXPECT_TRUE(Window->windowTitle().contains(QStringLiteral("АВАРИЙНАЯ ОСТАНОВКА")));
    EXPECT_TRUE(Window->actResumeTrading->isEnabled());

    Window->actResumeTrading->trigger();
    EXPECT_FALSE(Core->KillSwitch().Engaged());
    // Resuming puts the title back to its exact normal text and disables resume again.
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("Zovrant v 2.1"));
    EXPECT_FALSE(Window->actResumeTrading->isEnabled());
}

TEST_F(MainWindowTest, RestoringBringsTheWindowBackAsItWas)
{
    for (const bool maximized : {true, false}) {
        SCOPED_TRACE(maximized ? "maximized" : "normal");
        if (maximized)
            Window->showMaximized();
        else
            Window->showNormal();
        // Adds the minimized flag to the window state, so the maximized flag stays and restoring
        // must bring it back.
        Window->setWindowState(Window->windowState() | Qt::WindowMinimized);
        Window->RestoreFromTray();
        EXPECT_FALSE(Window->isMinimized());
        EXPECT_EQ(Window->isMaximized(), maximized);
        EXPECT_TRUE(Window->isVisible());
    }
}

TEST_F(MainWindowTest, TrayMenuCarriesTheWatchCommandsRestoreAndExit)
{
    QMenu* menu = Window->RxTrayIcon1->contextMenu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    // Eight items: two watch commands, a separator, the kill and resume commands, a separator,
    // restore, exit.
    ASSERT_EQ(items.size(), 8);
    EXPECT_EQ(items[0], Window->actStartWatch);
    EXPECT_EQ(items[1], Window->actStopWatch);
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3], Window->actKillSwitch);
    EXPECT_EQ(items[4], Window->actResumeTrading);
    EXPECT_TRUE(items[5]->isSeparator());
    EXPECT_EQ(items[6]->text(), QStringLiteral("Восстановить"));
    EXPECT_EQ(items[7]->text(), QStringLiteral("Выход"));

    Window->hide();
    // Restore shows a hidden window; exit then closes it.
    items[6]->trigger();
    EXPECT_TRUE(Window->isVisible());
    items[7]->trigger();
    EXPECT_FALSE(Window->isVisible()); // closed
}

TEST_F(MainWindowTest, AboutShowsTheCountersOfTheMomentInOneWindow)
{
    Window->actAbout->trigger();
    ASSERT_TRUE(Window->fmAbout->isVisible());
    EXPECT_FALSE(Window->fmAbout->isModal());
    EXPECT_EQ(Window->fmAbout->windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(Window->fmAbout->pnQty->text(), QStringLiteral("0/0/0"));
    // A second trigger shows the same window, so there is still one TfmAbout among the window's
    // children.
    Window->actAbout->trigger();
    EXPECT_EQ(Window->findChildren<TfmAbout*>().size(), 1);
    EXPECT_TRUE(Window->actStartWatch->isVisible());
}

TEST(DisplayFormatTest, NumbersDatesAndOtherValuesAsTheGridsShowThem)
{
    TRegional regional;
    regional.DecimalSeparator = QLatin1Char(',');
    // A non-breaking space groups thousands, as the expected texts build it.
    regional.ThousandSeparator = QChar(0xA0);
    const QString nbsp(QChar(0xA0));
    struct TCase {
        QVariant Value;
        QString Format;
        QString Text;
    };
    // Traced: 999.9996 to three decimals rounds to 1000.000, shown "1 000,000"; -0.001 rounds to
    // 0.00 and loses its sign; text and empty values pass the number format by unchanged.
    const TCase cases[] = {
        {0.0, QStringLiteral("### ### ##0.000"), QStringLiteral("0,000")},
        {999.9996, QStringLiteral("### ### ##0.000"), QStringLiteral("1") + nbsp + QStringLiteral("000,000")},
        {-0.001, QStringLiteral("0.00"), QStringLiteral("0,00")}, // rounds to zero: no sign
        {-1234.5, QStringLiteral("#0.00"), QStringLiteral("-1234,50")}, // no grouping in the format
        {qint64(12345678901), QStringLiteral("### ### ### ##0"),
         QStringLiteral("12") + nbsp + QStringLiteral("345") + nbsp + QStringLiteral("678") + nbsp + QStringLiteral("901")},
        {QStringLiteral("SBER"), QStringLiteral("### ### ##0.000"), QStringLiteral("SBER")},
        {QVariant(), QStringLiteral("0.00"), QString()},
        {2.5, QString(), QStringLiteral("2,5")}, // the default display: the regional separator
        {QStringLiteral("2008-12-09 09:05:03"), kDateTimeFormat, QStringLiteral("09.12.2008 9:05:03")},
        {QStringLiteral("not a date"), kDateTimeFormat, QStringLiteral("not a date")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FormatDisplay(c.Value, c.Format, regional), c.Text) << c.Value.toString().toStdString();

    // The footers' number format: grouped, the given decimals, scientific past 10 digits.
    EXPECT_EQ(FormatNumber(1234567.891, 2, regional),
              QStringLiteral("1") + nbsp + QStringLiteral("234") + nbsp + QStringLiteral("567,89"));
    // No decimals asked, no separator shown.
    EXPECT_EQ(FormatNumber(77.0, 0, regional), QStringLiteral("77"));
    // 9999999999 has ten digits and is still grouped: three separators.
    EXPECT_EQ(FormatNumber(9999999999.0, 0, regional).count(nbsp), 3);
    // Eleven digits is past the limit, so the number goes to scientific form.
    EXPECT_EQ(FormatNumber(12345678901.0, 2, regional), QStringLiteral("1,234567890E+10"));
}

TEST_F(MainWindowTest, QuestionsAreRussianAndAnsweredNoByDefault)
{
    // Qt's Russian texts installed first, since the button captions checked below come from them.
    ASSERT_TRUE(InstallRussianQtTexts(*QCoreApplication::instance())) << "Qt's Russian translations are missing";
    const std::unique_ptr<QMessageBox> box(MakeQuestion(Window.get(), QStringLiteral("Удалить запись?")));
    QAbstractButton* no = box->button(QMessageBox::No);
    QAbstractButton* yes = box->button(QMessageBox::Yes);
    ASSERT_NE(no, nullptr);
    ASSERT_NE(yes, nullptr);
    // The '&' mnemonic marker is removed before comparing the caption.
    EXPECT_EQ(no->text().remove(QLatin1Char('&')), QStringLiteral("Нет"));
    EXPECT_EQ(yes->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
    EXPECT_EQ(box->defaultButton(), no);

    // Enter pressed in a hurry answers no.
    QTimer::singleShot(0, box.get(), [&box] { QTest::keyClick(box.get(), Qt::Key_Return); });
    // The single shot, queued before exec, runs inside the box's modal loop and presses Return,
    // which takes the default No.
    EXPECT_EQ(box->exec(), QMessageBox::No);
}

TEST_F(MainWindowTest, TheCommandKeysWorkFromAnywhereInTheWindowAndShowInTheMenus)
{
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Window->PageControl1->setCurrentWidget(Window->DBGrid1);
    Window->DBGrid1->setFocus();
    // Keys go to the window handle, and events are handled at once so each command's effect can be
    // checked right after.
    auto press = [this](const QKeySequence& keys) {
        QTest::keySequence(Window->windowHandle(), keys);
        QCoreApplication::processEvents();
    };

    press(QKeySequence(Qt::Key_F9));
    EXPECT_TRUE(Core->DatMod().conOmega().Connected());
    press(QKeySequence(Qt::Key_F5));
    EXPECT_TRUE(Core->actStopWatchEnabled()) << "F5 starts watching";
    press(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    EXPECT_TRUE(Core->actStartWatchEnabled()) << "Shift+F5 stops it";
    int chooserAsked = 0;
    // The chooser returns empty, a cancel, and only counts that it was asked.
    Window->SaveFileChooser = [&chooserAsked](QWidget*, const QString&) {
        ++chooserAsked;
        return QString();
    };
    // Ctrl+S saves from the report's page and asks once.
    press(QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(chooserAsked, 1);

    // The keys of the commands that open a window are shown beside them in the menus.
    auto* clientsItem = Window->findChild<QAction*>(QStringLiteral("mnClients"));
    ASSERT_NE(clientsItem, nullptr);
    // The shortcut keys of the settings and kill commands.
    EXPECT_EQ(clientsItem->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    EXPECT_EQ(Window->actOpt->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    EXPECT_EQ(Window->actKillSwitch->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
    auto* settingsMenu = Window->menuBar()->findChild<QMenu*>(QStringLiteral("mnSettings"));
    ASSERT_NE(settingsMenu, nullptr);
    EXPECT_TRUE(settingsMenu->actions().contains(clientsItem));
    EXPECT_TRUE(settingsMenu->actions().contains(Window->actOpt));
    // No key sends an order by hand: it goes out from its ticket only.
    EXPECT_TRUE(Window->actSendNewOrderManual->shortcut().isEmpty());
    EXPECT_TRUE(Window->actSendKillOrderManual->shortcut().isEmpty());

    // Ctrl+Q runs exit; not watching, no question is asked.
    press(QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(Window->isVisible()) << "Ctrl+Q ends the program";
}

TEST_F(MainWindowTest, TheWindowComesBackAsItWasLeftAndAnUnreadableRecordIsIgnored)
{
    Window->showNormal();
    Window->resize(700, 520);
    Window->PageControl1->setCurrentIndex(3);
    // The splitter sizes are read back after the event loop turns, since the splitter may adjust
    // what was asked.
    Window->Splitter1->setSizes({300, 160});
    Connect();
    // The operator widens a column, moves another first and orders the report by the client, Z to A.
    TDataGrid* report = Window->DBGrid1;
    report->horizontalHeader()->resizeSection(2, 177);
    report->horizontalHeader()->moveSection(4, 0);
    // Two sorts of the same column: ascending, then descending, as checked after the restart.
    report->SortByColumn(0);
    report->SortByColumn(0);
    QCoreApplication::processEvents();
    const QList<int> split = Window->Splitter1->sizes();
    const QString reportLayout = report->LayoutText();
    // The state is stored before the window is destroyed; a new window over the same core reads it
    // back.
    Window->RememberState();
    Window.reset();

    Window = std::make_unique<TfmMain>(*Core);
    Window->ShowAsRemembered();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Window->isMaximized());
    EXPECT_EQ(Window->size(), QSize(700, 520));
    EXPECT_EQ(Window->PageControl1->currentIndex(), 3);
    EXPECT_EQ(Window->Splitter1->sizes(), split);
    report = Window->DBGrid1;
    EXPECT_EQ(report->horizontalHeader()->sectionSize(2), 177);
    // The section moved first is logical column 4.
    EXPECT_EQ(report->horizontalHeader()->logicalIndex(0), 4);
    EXPECT_EQ(report->horizontalHeader()->sortIndicatorSection(), 0);
    EXPECT_EQ(report->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(report->LayoutText(), reportLayout);
    const QString ini = QDir(ProgramDir.path()).filePath(QStringLiteral("Zovrant.ini"));
    EXPECT_TRUE(ReadWholeFile(ini).contains("QuikConnectTimeOut=0")) << "the settings stay in the file";

    // A record that does not read: the window starts as it always did.
    Window.reset();
    // Unreadable values: geometry that does not decode, splitter sizes that are not numbers, a
    // negative tab. Maximized=1 still reads, and the tab falls back to the first.
    WriteWholeFile(ini, "[Quik]\r\nQuikConnectTimeOut=0\r\n[Window]\r\nGeometry=@@not base64@@\r\nMaximized=1\r\n"
                        "Splitter=a,b\r\nTab=-7\r\n");
    Window = std::make_unique<TfmMain>(*Core);
    Window->ShowAsRemembered();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Window->isMaximized());
    EXPECT_EQ(Window->PageControl1->currentIndex(), 0);
}

TEST_F(MainWindowTest, AlarmsTurnThePanelRedBeepOnceAndClearWhenResolvedOrSeen)
{
    TSettings& settings = Core->Settings();
    settings.chQuikConnect = true;
    settings.edtInfoLog = Bases.FilePath(QStringLiteral("info.log"));
    // Appends a line, so the file grows, as when the terminal writes to it.
    auto terminalWrites = [&settings] {
        QFile file(settings.edtInfoLog);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write("line\r\n");
    };
    auto linkTick = [this] {
        Core->LinkMonitor().timInfoLogTimer();
        QCoreApplication::processEvents(); // the status is shown once the event loop turns
    };
    const QString calm = QStringLiteral("Тревог нет");
    // The panel is red when its style sheet carries the alarm colour.
    auto red = [this] { return Window->pnAlarm->styleSheet().contains(QStringLiteral("#d01818")); };
    // An alarm shows in the tray as an icon other than the window's own.
    auto trayShowsAlarm = [this] {
        return Window->RxTrayIcon1->icon().cacheKey() != Window->windowIcon().cacheKey();
    };

    terminalWrites();
    // A tick just after a write: calm, not red.
    linkTick();
    EXPECT_EQ(Window->pnAlarm->text(), calm);
    EXPECT_FALSE(red());

    linkTick(); // the terminal wrote nothing since: the link is lost
    EXPECT_TRUE(Window->pnAlarm->text().startsWith(QStringLiteral("ТРЕВОГА: Нет связи Quik с сервером")));
    EXPECT_TRUE(Window->pnAlarm->toolTip().contains(QStringLiteral("новые ордера по-прежнему пишутся в файл")));
    EXPECT_TRUE(red());
    EXPECT_TRUE(trayShowsAlarm());
    // One beep when the alarm starts.
    EXPECT_EQ(Env.Beeps, 1);
    linkTick(); // still lost: no second beep
    EXPECT_EQ(Env.Beeps, 1);
    EXPECT_FALSE(Window->actAcknowledgeAlarms->isEnabled()) << "only the link's return clears it";
    // A click on the panel does not clear a link alarm.
    QTest::mouseClick(Window->pnAlarm, Qt::LeftButton);
    EXPECT_TRUE(red());

    terminalWrites();
    // The terminal writes again, the link is back: calm, the tray icon restored.
    linkTick();
    EXPECT_EQ(Window->pnAlarm->text(), calm);
    EXPECT_FALSE(red());
    EXPECT_FALSE(trayShowsAlarm());

    // A tick that fails is a fault of the bridge: it stands until the operator has seen it.
    Core->RunTickGuarded([] { throw TError(QStringLiteral("Диск переполнен")); });
    // A failed tick raises an alarm whose tooltip names the error's text.
    EXPECT_TRUE(Window->pnAlarm->toolTip().contains(QStringLiteral("Диск переполнен")));
    // The new alarm beeps once more: two beeps in all.
    EXPECT_EQ(Env.Beeps, 2);
    EXPECT_TRUE(Window->actAcknowledgeAlarms->isEnabled());
    // A click on the panel acknowledges the fault, and the acknowledge command is disabled again.
    QTest::mouseClick(Window->pnAlarm, Qt::LeftButton);
    EXPECT_EQ(Window->pnAlarm->text(), calm);
    EXPECT_FALSE(Window->actAcknowledgeAlarms->isEnabled());

    // An operator's slip in a command goes to the error box, not to the alarm.
    Core->RunGuarded([] { throw TError(QStringLiteral("Введите верные данные!")); });
    // An error from a guarded command raises no alarm and no beep.
    EXPECT_EQ(Window->pnAlarm->text(), calm);
    EXPECT_EQ(Env.Beeps, 2);
}

TEST_F(MainWindowTest, ThePortfolioPaneShowsEveryClientUpToAThirdOfTheWindow)
{
    int added = 0;
    // Six clients, then sixty; added carries over, so the second pass inserts 54 more rows into
    // the same table.
    for (const int clients : {6, 60}) {
        SCOPED_TRACE(clients);
        // The window goes before the core is replaced, since it was built on the old core.
        Window.reset();
        Core = std::make_unique<TMainCore>(Env.Environment, Log, ProgramDir.path() + QLatin1Char('/'));
        PointAtTestFiles(Core->Settings(), Bases);
        Window = std::make_unique<TfmMain>(*Core);
        Window->resize(992, 712);
        Window->show();
        for (; added < clients; ++added)
            AddBridge(QStringLiteral("tPortfolio"), {{QStringLiteral("id_client"), QStringLiteral("C%1").arg(added)}});
        Connect();
        QCoreApplication::processEvents();
        TDataGrid* grid = Window->grdPortfolio;
        ASSERT_EQ(grid->GridModel().rowCount(), clients);
        // The pane's height is the splitter's second size.
        const int pane = Window->Splitter1->sizes().value(1);
        const int window = Window->Splitter1->height();
        // One pixel allowed for rounding the third.
        EXPECT_LE(pane, window / 3 + 1);
        const QRect last = grid->visualRect(grid->model()->index(clients - 1, 0));
        const bool lastShown = grid->viewport()->rect().contains(last);
        // With 6 clients the pane grows to show every row; with 60 it stops at a third of the
        // splitter, and the last row is out of view.
        EXPECT_EQ(lastShown, clients == 6) << "pane " << pane << " of " << window << " last row at "
                                           << last.bottom() << " viewport " << grid->viewport()->height();
    }
}

} // namespace
