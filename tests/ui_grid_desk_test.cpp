// The grids as an operator's desk uses them: numbers as a desk reads them, titles in
// Russian, columns that fit, rows selected and copied, a find, ordering both ways, the
// layout the window keeps, and a deletion question that names the row.

#include "base/Error.h"
#include "data/Connection.h"
#include "data/Table.h"
#include "shell/ui/DBNavigator.h"
#include "shell/ui/DataGrid.h"
#include "shell/ui/GridColumns.h"
#include "shell/ui/GridFind.h"
#include "shell/ui/GridFooter.h"
#include "shell/ui/GridLayout.h"
#include "shell/ui/GridNumbers.h"
#include "tests/support/OperatorKeys.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestEnvironment.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// S is shorthand for QStringLiteral; being a macro, it stays defined to the end of the file, past
// the anonymous namespace.
#define S QStringLiteral

// A desk with a comma for its decimal separator, over both test databases, through Qt's
// SQLite driver and through ODBC.
class GridDeskTest : public ::testing::TestWithParam<TTestEngine> {
protected:
    TTestEnvironment Env;
    // Bases is built for the engine this suite instance runs with, so each parameterized test runs
    // once per engine.
    TTestDatabases Bases{GetParam()};
    // Alerts and Bridge are opened in SetUp on the two test databases, and every TTable in the
    // tests reads through one of them.
    TConnection Alerts;
    TConnection Bridge;
    // Questions collects every confirmation text a grid or navigator asks, in order; Answer is
    // what each question returns, a refusal unless a test sets it.
    QStringList Questions;
    bool Answer = false;

    void SetUp() override
    {
        // With a comma separator the regional formatting shows in the texts: 0.1 + 0.2 must read
        // "0,3", which a dot-formatted value would not.
        Env.Environment.Regional.DecimalSeparator = QLatin1Char(',');
        Env.Environment.Confirm = [this](const QString& text) {
            Questions << text;
            return Answer;
        };
        Alerts.Open(Bases.AlertsSource());
        Bridge.Open(Bases.BridgeSource());
    }

    // Builds and shows a 900 by 300 grid over a table that the caller opens afterwards, so the
    // grid sees its rows arrive.
    std::unique_ptr<TDataGrid> GridOver(TTable& table, QList<TGridColumn> columns)
    {
        auto grid = std::make_unique<TDataGrid>(table, std::move(columns), Env.Environment);
        grid->resize(900, 300);
        grid->show();
        return grid;
    }
    qint64 AddClient(const QString& code, const QString& client)
    {
        // Only Code, client and Active are set, with Active always true; the result of
        // Bases.Insert is returned unchanged.
        return Bases.Insert(Bases.BridgePath(), S("tclients"),
                            {{S("Code"), code}, {S("client"), client}, {S("Active"), true}});
    }
    static QList<TGridColumn> ClientColumns()
    {
        // Code, the Active mark shown as a check through kCheckFormat, then owner: logical columns
        // 0, 1 and 2, which the copy and deletion tests move and expect.
        return {{S("Code"), S("Код клиента")}, {S("Active"), S("Активен"), kCheckFormat},
                {S("client"), S("Владелец счета")}};
    }
    // A column's texts from the top row down, as the grid shows them.
    static QStringList ColumnTexts(const TDataGrid& grid, int column)
    {
        QStringList texts;
        // Rows are read through the model, so the texts come in the order the grid shows them
        // after any sort.
        for (int row = 0; row < grid.model()->rowCount(); ++row)
            texts << grid.model()->index(row, column).data().toString();
        return texts;
    }
    static void ClickTitle(TDataGrid& grid, int column)
    {
        QHeaderView* header = grid.horizontalHeader();
        // sectionViewportPosition takes a logical index, so the click lands in the middle of that
        // column's title even after the operator has moved it.
        const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    }
    static void ClickRow(TDataGrid& grid, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Clicks the centre of the row's cell in logical column 0; with Ctrl the row is added to
        // the selection, with Shift the selection runs from the current row.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers,
                          grid.visualRect(grid.model()->index(row, 0)).center());
    }
};

// Each TEST_P runs once through Qt's SQLite driver and once through ODBC; the name generator makes
// the engine's name the instance's suffix.
INSTANTIATE_TEST_SUITE_P(Engines, GridDeskTest, ::testing::Values(TTestEngine::Sqlite, TTestEngine::Odbc),
                         [](const auto& info) { return std::string(EngineName(info.param)); });

TEST(GridNumbersTest, FractionsShowTenSignificantDigitsAndNoFloatNoise)
{
    // Decimals -1 asks for ten significant digits with trailing zeros dropped; a count of zero or
    // more fixes the decimals and keeps trailing zeros, as 7 with 3 gives "7.000".
    const struct {
        double Value;
        int Decimals;
        const char* Text;
    } cases[] = {
        {0.1 + 0.2, -1, "0.3"},
        {100.0, -1, "100"},
        {-2.5, -1, "-2.5"},
        {1.0 / 3, -1, "0.3333333333"},
        {-2.0 / 3, -1, "-0.6666666667"},
        {0.000123456789123456, -1, "0.0001234567891"},  // ten significant digits, not ten decimals
        {9.99999999996, -1, "10"},                      // the carry runs into the whole part
        {1234567890123.0, -1, "1234567890123"},         // a whole number is never cut
        {12345678901.75, -1, "12345678902"},
        {-0.00000000001, -1, "-0.00000000001"},
        {-0.0, -1, "0"},
        {1.005, 2, "1.01"},                             // half away from zero on the decimal digits
        {0.125, 2, "0.13"},
        {-0.004, 2, "0.00"},                            // rounds to zero: no sign
        {123456789.126, 2, "123456789.10"},             // ten significant digits, then the format's zeros
        {0.5, 0, "1"},
        {0.4, 0, "0"},
        {7, 3, "7.000"},
    };
    // The value and the decimals are streamed with a failure, so the failing case is named.
    for (const auto& c : cases)
        EXPECT_EQ(DecimalText(c.Value, c.Decimals), QString::fromUtf8(c.Text)) << c.Value << " " << c.Decimals;
}

TEST(GridNumbersTest, FooterTotalsAreRoundedAsTheirFormatsSay)
{
    TRegional regional;
    regional.DecimalSeparator = QLatin1Char(',');
    // 1234567.125 to two decimals rounds half away from zero to 1234567.13 and shows grouped as "1
    // 234 567,13"; -1234.5 with none gives "-1 235"; the eleven-digit whole number comes out in
    // exponent form.
    const struct {
        double Value;
        int Decimals;
        const char* Text;
    } cases[] = {
        {1234567.125, 2, "1 234 567,13"}, {0.1 + 0.2, 2, "0,30"},       {123456789.126, 2, "123 456 789,10"},
        {-0.004, 2, "0,00"},              {-1234.5, 0, "-1 235"},       {12345678901.0, 2, "1,234567890E+10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatNumber(c.Value, c.Decimals, regional), QString::fromUtf8(c.Text)) << c.Value;
}

TEST_P(GridDeskTest, NumberCellsOfEveryGridReadWithTheRegionalSeparatorAndLineUpRight)
{
    // Values carry float noise (0.1 + 0.2) and long fractions, which the cells must show rounded
    // rather than as stored.
    Bases.Insert(Bases.AlertsPath(), S("FilledOrders"),
                 {{S("Symbol"), S("SBER")}, {S("Fill Price"), 0.1 + 0.2}, {S("Slippage"), -0.05},
                  {S("Order Number"), S("5432109876543")}});
    Bases.Insert(Bases.AlertsPath(), S("OpenPositions"),
                 {{S("Symbol"), S("GAZP")}, {S("Entry Price"), 123.456}, {S("Profit"), -1.0 / 3}});
    // The expected texts show each quotes column's own format: 7000.5 with three decimals and
    // grouping, 1.23456789012345 cut to eight decimals.
    Bases.Insert(Bases.BridgePath(), S("tParam"),
                 {{S("stock"), S("LKOH")}, {S("lastchange"), 1.23456789012345}, {S("chngopen"), -0.1 - 0.2},
                  {S("closeprice"), 7000.5}, {S("voltoday"), 1234567.0}, {S("biddepth"), 25}});
    // The same 5432109876543 is stored as a number here and as a text in FilledOrders, so its
    // alignment follows the field's type, not how the value looks.
    Bases.Insert(Bases.BridgePath(), S("tOrderNumber"),
                 {{S("code"), S("C1")}, {S("trans_id"), 1234567}, {S("order_number"), Q_INT64_C(5432109876543)},
                  {S("status"), 3}});
    TTable filled(Alerts, S("FilledOrders")), positions(Alerts, S("OpenPositions"));
    TTable quotes(Bridge, S("tParam")), report(Bridge, S("tOrderNumber"));
    // Right says whether the cell carries right alignment: number fields do, text fields such as
    // Symbol and FilledOrders' Order Number do not.
    const struct {
        TTable* Table;
        QList<TGridColumn> Columns;
        const char* Field;
        const char* Text;
        bool Right;
    } cases[] = {
        {&filled, FilledOrdersColumns(), "ID", "1", true},
        {&filled, FilledOrdersColumns(), "Fill Price", "0,3", true},
        {&filled, FilledOrdersColumns(), "Slippage", "-0,05", true},
        {&filled, FilledOrdersColumns(), "Order Number", "5432109876543", false}, // a text field
        {&filled, FilledOrdersColumns(), "Symbol", "SBER", false},
        {&positions, OpenPositionsColumns(), "Entry Price", "123,456", true},
        {&positions, OpenPositionsColumns(), "Profit", "-0,3333333333", true},
        {&quotes, QuotesColumns(), "lastchange", "1,23456789", true},
        {&quotes, QuotesColumns(), "chngopen", "-0,3", true},
        {&quotes, QuotesColumns(), "closeprice", "7 000,500", true},
        {&quotes, QuotesColumns(), "voltoday", "1 234 567", true},
        {&quotes, QuotesColumns(), "biddepth", "25", true},
        {&report, OrderNumberColumns(), "trans_id", "1234567", true},
        {&report, OrderNumberColumns(), "order_number", "5432109876543", true},
    };
    // Each case builds a fresh grid before opening the table and closes the table after, so the
    // same table serves several cases from a closed start.
    for (const auto& c : cases) {
        const auto grid = GridOver(*c.Table, c.Columns);
        c.Table->Open();
        // The column is looked up by field, not position, so the cases don't depend on each list's
        // column order; a field the list lacks stops the test.
        const int column = grid->GridModel().ColumnOf(QLatin1String(c.Field));
        ASSERT_GE(column, 0) << c.Field;
        const QModelIndex cell = grid->model()->index(0, column);
        EXPECT_EQ(cell.data().toString(), QString::fromUtf8(c.Text)) << c.Field;
        // The alignment role comes back as an int; testing AlignRight alone ignores whatever
        // vertical flag comes with it.
        const Qt::Alignment alignment(cell.data(Qt::TextAlignmentRole).toInt());
        EXPECT_EQ(alignment.testFlag(Qt::AlignRight), c.Right) << c.Field;
        c.Table->Close();
    }
    // The worded status is a text, whatever the number under it.
    const auto grid = GridOver(report, OrderNumberColumns());
    report.Open();
    // The worded status column is found by its title in the column list.
    const int words = ColumnTitled(OrderNumberColumns(), kStatusWordsTitle);
    // An invalid variant means no alignment at all for this column, not just no right flag,
    // although a number lies under it.
    EXPECT_FALSE(grid->model()->index(0, words).data(Qt::TextAlignmentRole).isValid());

    // A footer over the grid: the first label findChild returns must be right-aligned, as the
    // number cells are.
    TGridFooter footer(*grid);
    EXPECT_TRUE(footer.findChild<QLabel*>()->alignment().testFlag(Qt::AlignRight));
}

TEST(GridTitlesTest, EveryTitleOfTheMainWindowsGridsIsRussian)
{
    for (const QList<TGridColumn>& columns :
         {grdClientOpenPositionsColumns(), OpenPositionsColumns(), ActiveOrdersColumns(), FilledOrdersColumns(),
          CanceledOrdersColumns(), QuotesColumns(), OrderNumberColumns(), PortfolioColumns(),
          grdRiskRefusalsColumns()}) {
        for (const TGridColumn& column : columns) {
            // Russian words, or no word at all ("%"); "ID" may stand among Russian words.
            bool latinOnly = false, cyrillic = false;
            // A title passes if any character is Cyrillic or none is Latin: "ID ордера" and "%"
            // pass, "Symbol" alone fails.
            for (QChar c : column.Title) {
                cyrillic = cyrillic || c.script() == QChar::Script_Cyrillic;
                latinOnly = latinOnly || c.script() == QChar::Script_Latin;
            }
            EXPECT_TRUE(cyrillic || !latinOnly) << column.Field.toStdString() << ": " << column.Title.toStdString();
        }
    }
    // ColumnTitled returns an index into the list, which must hold the field closeprice under the
    // abbreviated title.
    const QList<TGridColumn> quotes = QuotesColumns();
    EXPECT_EQ(quotes[ColumnTitled(quotes, S("Цена закр."))].Field, S("closeprice"));
}

TEST_P(GridDeskTest, FirstRowsSizeColumnsToTitleAndContent)
{
    AddClient(S("C1"), S("Владелец с очень длинным именем счёта"));
    TTable table(Bridge, S("tclients"));
    const auto grid = GridOver(table, {{S("Code"), S("Очень длинное название столбца кода")},
                                       {S("client"), S("Вл.")}});
    // The title is measured with the header's font and the content with the grid's own font, as
    // each is drawn.
    const QFontMetrics metrics(grid->horizontalHeader()->font());
    // Before any row the titles are whole already.
    EXPECT_GE(grid->columnWidth(0), metrics.horizontalAdvance(S("Очень длинное название столбца кода")));
    // Opening the table must not shrink the width the title already got.
    table.Open();
    // A long title over a short value, a short title over a long value: neither clipped.
    EXPECT_GE(grid->columnWidth(0), metrics.horizontalAdvance(S("Очень длинное название столбца кода")));
    // sectionSizeHint adds the header's own margins to the text, so the column must be at least as
    // wide as Qt's own fit for the title.
    EXPECT_GE(grid->columnWidth(0), grid->horizontalHeader()->sectionSizeHint(0));
    EXPECT_GE(grid->columnWidth(1), grid->fontMetrics().horizontalAdvance(S("Владелец с очень длинным именем счёта")));
}

TEST_P(GridDeskTest, ShiftAndCtrlSelectRowsAndCtrlCCopiesThemAsShown)
{
    AddClient(S("C1"), S("Первый"));
    // The tab inside this owner must not survive in copied text, where a tab separates fields.
    AddClient(S("C2"), S("Второй\tс табуляцией"));
    AddClient(S("C3"), S("Третий"));
    // C3 is made inactive so the copied check column shows 0 beside the others' 1.
    Bases.Exec(Bases.BridgePath(), S("UPDATE tclients SET Active = 0 WHERE Code = 'C3'"));
    TTable table(Bridge, S("tclients"));
    // Two grids over one table in one window check that copy and find act only on the grid that
    // has the focus.
    QWidget window;
    auto* grid = new TDataGrid(table, ClientColumns(), Env.Environment, &window);
    auto* other = new TDataGrid(table, {{S("Code"), S("Код")}}, Env.Environment, &window);
    auto* layout = new QHBoxLayout(&window);
    layout->addWidget(grid);
    layout->addWidget(other);
    window.resize(900, 300);
    window.show();
    table.Open();
    // The window must be active for keys sent through its handle to reach the focused grid.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // A click on row 0 and a Ctrl-click on row 2 select those two rows and leave row 1 out.
    ClickRow(*grid, 0);
    ClickRow(*grid, 2, Qt::ControlModifier);
    EXPECT_EQ(table.RecNo(), 2); // the table's row follows the grid's current row
    EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 2);
    // The operator has put the owner first.
    grid->horizontalHeader()->moveSection(2, 0);
    // Copying follows the visual column order, so the moved owner column leads both the titles and
    // each row.
    grid->setFocus();
    // Clearing first keeps a stale clipboard text from satisfying the check.
    QApplication::clipboard()->clear();
    PressKey(window.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), S("Владелец счета\tКод клиента\tАктивен\n"
                                                   "Первый\tC1\t1\n"
                                                   "Третий\tC3\t0\n"));
    // Shift-click from current row 2 back to row 0 selects rows 0, 1 and 2, replacing the two-row
    // selection.
    ClickRow(*grid, 0, Qt::ShiftModifier);
    EXPECT_EQ(table.RecNo(), 0);
    EXPECT_EQ(grid->SelectedRowsText().count(QLatin1Char('\n')), 4); // titles and rows 0 to 2
    // The tab in C2's owner comes out as a space, and the owner still leads, as the moved column
    // stays first.
    EXPECT_TRUE(grid->SelectedRowsText().contains(S("Второй с табуляцией\tC2")));

    // The other grid's keys act on the other grid only.
    other->setFocus();
    // A click in the other grid moves the shared table to row 1; Ctrl+C then copies that grid's
    // single column only.
    ClickRow(*other, 1);
    PressKey(window.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), S("Код\nC2\n"));

    // The context menu holds both commands, with their keys, in the grid's own context.
    QStringList texts;
    // Both actions take the WidgetWithChildrenShortcut context, so two grids in one window don't
    // claim the same Ctrl+C or Ctrl+F.
    for (QAction* action : grid->actions()) {
        texts << action->text();
        EXPECT_EQ(action->shortcutContext(), Qt::WidgetWithChildrenShortcut) << action->text().toStdString();
    }
    EXPECT_EQ(texts, (QStringList{S("Копировать"), S("Найти...")}));
    EXPECT_EQ(grid->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(grid->CopyAction()->shortcut(), QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(grid->FindAction()->shortcut(), QKeySequence(QKeySequence::Find));

    // Ctrl+F opens the find window of the grid that has the focus, and it finds there.
    grid->setFocus();
    PressKey(window.windowHandle(), Qt::Key_F, Qt::ControlModifier);
    // The find window is a child of the grid that had the focus; the other grid must have none.
    auto* find = grid->findChild<TGridFind*>();
    ASSERT_NE(find, nullptr);
    EXPECT_TRUE(find->isVisible());
    EXPECT_EQ(other->findChild<TGridFind*>(), nullptr);
    // Lower-case "третий" finds "Третий", so the find ignores letter case, and FindNext moves the
    // table to row 2.
    find->edtFind->setText(S("третий"));
    find->FindNext();
    EXPECT_EQ(table.RecNo(), 2);
    find->hide();
}

TEST_P(GridDeskTest, CopyingRowsAPagedGridHasNotReadGivesTheirValues)
{
    // A recursive CTE adds 3000 rows in one statement, each with Fill Price i + 0.25, so the table
    // is far larger than a grid reads at once.
    Bases.Exec(Bases.AlertsPath(),
               S("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "INSERT INTO FilledOrders (Symbol, [Fill Price]) SELECT 'S' || i, i + 0.25 FROM n"));
    TTable table(Alerts, S("FilledOrders"));
    const auto grid = GridOver(table, {{S("ID"), S("ID ордера")}, {S("Fill Price"), S("Цена испол.")}});
    table.Open();
    // selectAll and SelectedRowsText must take values from rows the grid has not fetched; 3001
    // lines are the title line and 3000 rows.
    grid->selectAll();
    const QStringList lines = grid->SelectedRowsText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3001);
    // Index 0 is the title line, so index 1500 is the row with id 1500, its price written with the
    // comma.
    EXPECT_EQ(lines[1500], S("1500\t1500,25"));
    EXPECT_EQ(lines.last(), S("3000\t3000,25"));
}

TEST_P(GridDeskTest, TitleClicksOrderEveryGridBothWaysAndARefreshKeepsTheOrder)
{
    // AFLT twice makes a tie; the ids 1 to 4 follow insertion order GAZP, AFLT, SBER, AFLT.
    for (const char* symbol : {"GAZP", "AFLT", "SBER", "AFLT"})
        Bases.Insert(Bases.AlertsPath(), S("CanceledOrders"), {{S("Symbol"), QString::fromLatin1(symbol)}});
    TTable table(Alerts, S("CanceledOrders"));
    const auto grid = GridOver(table, CanceledOrdersColumns());
    table.Open();
    QHeaderView* header = grid->horizontalHeader();
    // No sort indicator before any title is clicked.
    EXPECT_EQ(header->sortIndicatorSection(), -1);

    ClickTitle(*grid, 1); // "Символ"
    EXPECT_EQ(ColumnTexts(*grid, 1), (QStringList{S("AFLT"), S("AFLT"), S("GAZP"), S("SBER")}));
    // The two AFLT rows keep id order, 2 before 4.
    EXPECT_EQ(ColumnTexts(*grid, 0), (QStringList{S("2"), S("4"), S("1"), S("3")})); // ties by id
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);

    ClickTitle(*grid, 1);
    // Descending reverses everything, ties included: 3, 1, 4, 2 is ascending 2, 4, 1, 3 read
    // backwards.
    EXPECT_EQ(ColumnTexts(*grid, 0), (QStringList{S("3"), S("1"), S("4"), S("2")})); // the exact reverse
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // A row the platform adds takes its place in the order at the next refresh.
    Bases.Insert(Bases.AlertsPath(), S("CanceledOrders"), {{S("Symbol"), S("ZZZZ")}});
    // After the refresh the new ZZZZ row, id 5, stands first in descending Symbol order instead of
    // being appended last.
    RefreshTable(table);
    EXPECT_EQ(ColumnTexts(*grid, 1), (QStringList{S("ZZZZ"), S("SBER"), S("GAZP"), S("AFLT"), S("AFLT")}));

    // The id descending is not the id order a table reads changes in.
    ClickTitle(*grid, 0);
    ClickTitle(*grid, 0);
    EXPECT_EQ(ColumnTexts(*grid, 0), (QStringList{S("5"), S("4"), S("3"), S("2"), S("1")}));
    // The new row, id 6, must show at the top after the refresh, though the table reads changes in
    // ascending id order.
    Bases.Insert(Bases.AlertsPath(), S("CanceledOrders"), {{S("Symbol"), S("NEW")}});
    RefreshTable(table);
    EXPECT_EQ(ColumnTexts(*grid, 0).first(), S("6"));
    // A third click on the same title turns the order back to ascending.
    ClickTitle(*grid, 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(ColumnTexts(*grid, 0).first(), S("1"));
}

TEST_P(GridDeskTest, ASortColumnTheTableLacksFailsTheReadNeverTheStatement)
{
    Bases.Insert(Bases.AlertsPath(), S("FilledOrders"), {{S("Symbol"), S("SBER")}});
    TTable table(Alerts, S("FilledOrders"));
    table.Open();
    // Names carrying brackets, a semicolon or a comment marker must be refused as column names
    // rather than put into the statement, leaving the table's one row in place.
    const QStringList names{S("NoSuchColumn"), S("Symbol]; DROP TABLE [FilledOrders"), S("Symbol] DESC --")};
    for (const QString& name : names) {
        // An open table keeps its rows.
        EXPECT_THROW(table.Sort(name), TError) << name.toStdString();
        EXPECT_TRUE(table.Active());
        EXPECT_EQ(table.RecordCount(), 1) << name.toStdString();
        // A closed one fails its read.
        table.Close();
        // On a closed table Sort throws nothing and only records the name; the failure comes from
        // Open.
        table.Sort(name, Qt::DescendingOrder);
        EXPECT_THROW(table.Open(), TError) << name.toStdString();
        // An empty name clears the order, so the next Open reads the row again.
        table.Sort(QString());
        table.Open();
        EXPECT_EQ(table.RecordCount(), 1) << name.toStdString();
    }
    // A name in another letter case is the table's column.
    table.Sort(S("symbol"), Qt::DescendingOrder);
    EXPECT_EQ(table.RecordCount(), 1);
}

TEST_P(GridDeskTest, LayoutTextRestoresWidthsOrderAndSort)
{
    for (const char* symbol : {"GAZP", "AFLT", "SBER"})
        Bases.Insert(Bases.AlertsPath(), S("FilledOrders"), {{S("Symbol"), QString::fromLatin1(symbol)}});
    TTable first(Alerts, S("FilledOrders")), second(Alerts, S("FilledOrders"));
    const auto taken = GridOver(first, FilledOrdersColumns());
    first.Open();
    // Logical column 1 is set to 173 pixels, column 3 is moved to the front, and the grid sorts by
    // column 1 descending.
    taken->horizontalHeader()->resizeSection(1, 173);
    taken->horizontalHeader()->moveSection(3, 0);
    taken->SortBy(1, Qt::DescendingOrder);
    const QString text = taken->LayoutText();
    // The text begins with the widths and ends with the sort part, ";s=1,d" for column 1
    // descending.
    EXPECT_TRUE(text.startsWith(S("w="))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(S(";s=1,d"))) << text.toStdString();

    // A new grid, before its rows come, takes the layout; its first rows do not re-size it.
    const auto restored = GridOver(second, FilledOrdersColumns());
    // The layout is restored before Open, and the restored widths must survive the first rows,
    // which otherwise size the columns.
    ASSERT_TRUE(restored->RestoreLayout(text));
    second.Open();
    // The round trip gives back the very same text.
    EXPECT_EQ(restored->LayoutText(), text);
    EXPECT_EQ(restored->columnWidth(1), 173);
    // Visual position 0 holds logical column 3, the one moved to the front.
    EXPECT_EQ(restored->horizontalHeader()->logicalIndex(0), 3);
    EXPECT_EQ(restored->horizontalHeader()->sortIndicatorSection(), 1);
    // Symbol descending reads SBER, GAZP, AFLT.
    EXPECT_EQ(ColumnTexts(*restored, 1), (QStringList{S("SBER"), S("GAZP"), S("AFLT")}));
}

TEST_P(GridDeskTest, AnUnreadableLayoutTextChangesNothing)
{
    Bases.Insert(Bases.AlertsPath(), S("FilledOrders"), {{S("Symbol"), S("SBER")}});
    TTable table(Alerts, S("FilledOrders"));
    const auto grid = GridOver(table, {{S("ID"), S("ID")}, {S("Symbol"), S("Символ")}, {S("Order"), S("Ордер")}});
    table.Open();
    // For three columns a valid text has three widths, an order that is a permutation of 0 to 2,
    // and "s=-" for no sort.
    ASSERT_TRUE(grid->RestoreLayout(S("w=80,90,100;o=0,2,1;s=-")));
    const QString before = grid->LayoutText();
    EXPECT_EQ(before, S("w=80,90,100;o=0,2,1;s=-"));
    // Each text breaks one rule: empty or not a layout, a wrong column count, a non-number or
    // negative width, a repeated or out-of-range order index, a sort column out of range, an
    // unknown direction, a missing part, an extra part, parts out of order, a space, or an
    // eleven-digit width.
    for (const char* garbage : {"", "garbage", "w=80,90;o=0,1;s=-", "w=80,90,100,110;o=0,1,2,3;s=-",
                                "w=80,90,x;o=0,1,2;s=-", "w=80,-5,100;o=0,1,2;s=-", "w=80,90,100;o=0,0,2;s=-",
                                "w=80,90,100;o=0,1,3;s=-", "w=80,90,100;o=0,1,2;s=3,a", "w=80,90,100;o=0,1,2;s=1,x",
                                "w=80,90,100;o=0,1,2;s=1", "w=80,90,100;o=0,1,2", "w=80,90,100;o=0,1,2;s=-;x=1",
                                "o=0,1,2;w=80,90,100;s=-", "w= 80,90,100;o=0,1,2;s=-", "w=80,90,99999999999;o=0,1,2;s=-"}) {
        // A refused text must change nothing, not even partly, so the layout stays as before.
        EXPECT_FALSE(grid->RestoreLayout(QString::fromLatin1(garbage))) << garbage;
        EXPECT_EQ(grid->LayoutText(), before) << garbage;
    }
    // None of the refused texts set a sort on the table either.
    EXPECT_EQ(table.SortColumn(), QString());
}

TEST_P(GridDeskTest, TheDeletionQuestionNamesTheRow)
{
    AddClient(S("1234"), S("Иванов"));
    TTable table(Bridge, S("tclients"));
    QWidget window;
    auto* grid = new TDataGrid(table, ClientColumns(), Env.Environment, &window);
    grid->AllowEditing();
    TDBNavigator navigator(*grid, Env.Environment, &window);
    table.Open();
    // A check column names no row: the code and the owner do.
    grid->DeleteCurrentRow();
    // With the owner moved to the front, the navigator's question follows the new visual order.
    grid->horizontalHeader()->moveSection(2, 0);
    navigator.Click(TDBNavigator::nbDelete);
    EXPECT_EQ(Questions, (QStringList{S("Удалить запись?\n\nКод клиента: 1234, Владелец счета: Иванов"),
                                      S("Удалить запись?\n\nВладелец счета: Иванов, Код клиента: 1234")}));
    EXPECT_EQ(table.RecordCount(), 1); // answered "Нет"
    Answer = true;
    // With the answer now yes, the same question deletes the row.
    grid->DeleteCurrentRow();
    EXPECT_EQ(table.RecordCount(), 0);

    // A row still being typed in is named as it shows, before it is stored.
    Answer = false;
    Questions.clear();
    // AppendRow starts a new row, and the values are set on the table's fields without being
    // stored.
    grid->AppendRow();
    table.FieldByName(S("Code")).SetValue(S("5678"));
    table.FieldByName(S("client")).SetValue(S("Петров"));
    grid->DeleteCurrentRow();
    // The owner still leads, since the moved column stays moved.
    EXPECT_EQ(Questions, (QStringList{S("Удалить запись?\n\nВладелец счета: Петров, Код клиента: 5678")}));
}

} // namespace
