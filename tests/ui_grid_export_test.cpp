// A grid saved as a CSV file: each cell as a spreadsheet must read it back, and every row
// of a paged grid in the columns and order the operator sees.

#include "base/Error.h"
#include "data/Connection.h"
#include "data/Table.h"
#include "shell/ui/DataGrid.h"
#include "shell/ui/GridExport.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QHeaderView>
#include <gtest/gtest.h>

namespace {

TEST(CsvTest, EachCellAsASpreadsheetReadsItBack)
{
    struct TCase {
        QVariant Stored;
        QVariant Shown;
        QString Field;
    };
    const QDateTime placed(QDate(2026, 12, 10), QTime(9, 5, 7));
    const TCase cases[] = {
        // Numbers: "." whatever the grid shows, in full, the shortest text that reads back.
        {0.1, QStringLiteral("0,10"), QStringLiteral("0.1")},
        {1234567.5, QStringLiteral("1 234 567,50"), QStringLiteral("1234567.5")},
        {-0.000123, QStringLiteral("-0,00"), QStringLiteral("-0.000123")},
        {250.505, QStringLiteral("250,51"), QStringLiteral("250.505")},
        {42, QStringLiteral("42"), QStringLiteral("42")},
        {qint64(9007199254740993), QStringLiteral("9007199254740993"), QStringLiteral("9007199254740993")},
        {true, QString(), QStringLiteral("1")},
        {false, QString(), QStringLiteral("0")},
        {QVariant(QMetaType(QMetaType::Double)), QString(), QString()},
        {placed, QStringLiteral("10.12.2026 9:05:07"), QStringLiteral("2026-12-10 09:05:07")},
        // Texts as they are; quoted only where a spreadsheet would split or misread them.
        {QStringLiteral("Buy 10 at 250.50 Limit"), QStringLiteral("Buy 10 at 250.50 Limit"),
         QStringLiteral("Buy 10 at 250.50 Limit")},
        {QStringLiteral("1,5"), QStringLiteral("1,5"), QStringLiteral("1,5")},
        {QStringLiteral("a;b"), QStringLiteral("a;b"), QStringLiteral("\"a;b\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"")},
        {QStringLiteral("one\r\ntwo"), QStringLiteral("one\r\ntwo"), QStringLiteral("\"one\r\ntwo\"")},
        // A text a spreadsheet would run as a formula stays a text; a negative number is a number.
        {QStringLiteral("=HYPERLINK(A1)"), QStringLiteral("=HYPERLINK(A1)"), QStringLiteral("'=HYPERLINK(A1)")},
        {QStringLiteral("@SUM(A1)"), QStringLiteral("@SUM(A1)"), QStringLiteral("'@SUM(A1)")},
        {QStringLiteral("-5"), QStringLiteral("-5"), QStringLiteral("'-5")},
        {-5, QStringLiteral("-5"), QStringLiteral("-5")},
        // A cell only the grid words (an outcome worked out for the row): its words.
        {QVariant(), QStringLiteral("отправлен 10/10"), QStringLiteral("отправлен 10/10")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CsvField(CsvText(c.Stored, c.Shown)), c.Field) << c.Field.toStdString();
}

// A grid of more rows than it reads at a time, with a comma for the decimal separator, one
// column hidden and one moved by the operator.
class GridExportTest : public ::testing::Test {
protected:
    static constexpr int Rows = 300;
    TTestEnvironment Env;
    TTestDatabases Bases;
    TConnection Alerts;
    std::unique_ptr<TTable> Table;
    std::unique_ptr<TDataGrid> Grid;

    void SetUp() override
    {
        Env.Environment.Regional.DecimalSeparator = QLatin1Char(',');
        Bases.Exec(Bases.AlertsPath(),
                   QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                  "INSERT INTO FilledOrders (Symbol, [Order], [Fill Price]) "
                                  "SELECT 'S' || i, 'Buy ' || i || ' at 1.5 Limit', i + 0.25 FROM n")
                       .arg(Rows));
        Alerts.Open(Bases.AlertsSource());
        Table = std::make_unique<TTable>(Alerts, QStringLiteral("FilledOrders"));
        Grid = std::make_unique<TDataGrid>(
            *Table,
            QList<TGridColumn>{{QStringLiteral("ID"), QStringLiteral("Номер")},
                               {QStringLiteral("Symbol"), QStringLiteral("Бумага")},
                               {QStringLiteral("Order"), QStringLiteral("Ордер")},
                               {QStringLiteral("Fill Price"), QStringLiteral("Цена; исполнения"), QStringLiteral("#0.0")}},
            Env.Environment);
        Grid->resize(400, 200);
        Grid->show();
        RefreshTable(*Table);
        ASSERT_TRUE(Table->Active());
        Grid->setColumnHidden(2, true);
        Grid->horizontalHeader()->moveSection(3, 1);
    }
    void TearDown() override
    {
        Grid.reset();
        Table.reset();
    }
};

TEST_F(GridExportTest, TheFileHoldsEveryRowInTheColumnsTheOperatorSees)
{
    ASSERT_EQ(Grid->model()->index(0, 3).data().toString(), QStringLiteral("1,3"));
    const QString path = Bases.FilePath(QStringLiteral("filled.csv"));
    EXPECT_EQ(SaveGridCsv(*Grid, path), Rows);

    const QByteArray bytes = ReadWholeFile(path);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), Rows + 2); // the titles, the rows, and nothing after the last CRLF
    EXPECT_EQ(lines.first(), QStringLiteral("Номер;\"Цена; исполнения\";Бумага"));
    EXPECT_EQ(lines[1], QStringLiteral("1;1.25;S1"));
    EXPECT_EQ(lines[Rows], QStringLiteral("%1;%1.25;S%1").arg(Rows));
    EXPECT_TRUE(lines.last().isEmpty());
}

TEST_F(GridExportTest, AFileThatCannotBeWrittenIsNamedAndAnEarlierOneIsKept)
{
    const QString missing = Bases.FilePath(QStringLiteral("no such folder/filled.csv"));
    try {
        SaveGridCsv(*Grid, missing);
        ADD_FAILURE() << "saved into a folder that does not exist";
    } catch (const TError& error) {
        EXPECT_TRUE(ErrorText(error).contains(missing)) << ErrorText(error).toStdString();
    }
    // A save that fails halfway leaves the earlier file whole: the grid's table gone
    // from under it fails the rows' read, not the file.
    const QString earlier = Bases.FilePath(QStringLiteral("earlier.csv"));
    WriteWholeFile(earlier, "kept");
    Bases.Exec(Bases.AlertsPath(), QStringLiteral("DROP TABLE FilledOrders"));
    EXPECT_THROW(SaveGridCsv(*Grid, earlier), TError);
    EXPECT_EQ(ReadWholeFile(earlier), QByteArray("kept"));
}

} // namespace
