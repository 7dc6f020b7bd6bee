// The open positions' page of the main window: the editable grid of the booked rows, or,
// with its check box on, the read-only rows netted per client, security and strategy,
// following the bookings.

#include "data/DatMod.h"
#include "shell/MainCore.h"
#include "shell/ui/DataGrid.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/PositionsTab.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestEnvironment.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PositionsTabTest : public ::testing::Test {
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
        Window = std::make_unique<TfmMain>(*Core);
        // A fixed window size keeps the saved pictures the same size on every run.
        Window->resize(992, 712);
        Window->show();
    }

    void TearDown() override
    {
        // The window is destroyed before the core because it was built over *Core and holds onto
        // it.
        Window.reset();
        Core.reset();
    }

    // Adds a booked row to the bridge database. The symbol is always SBER, so the rows differ only
    // in client code, strategy (the System column), direction and lots.
    void AddPosition(const char* code, const char* system, const char* position, int lots)
    {
        Bases.Insert(Bases.BridgePath(), QStringLiteral("tClientOpenPositions"),
                     {{"code", code}, {"symbol", "SBER"}, {"System", system}, {"Position", position}, {"quantity", lots}});
    }

    // Reads every cell as display text and joins each row's cells with '|', giving one string per
    // row, such as "C1|SBER|Trend|Long|3". This lets whole rows, and the order of rows, be
    // compared at once.
    static QStringList Rows(QTableView* grid)
    {
        QStringList rows;
        const QAbstractItemModel* model = grid->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column)
                cells << model->index(row, column).data().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    // The picture always goes to the test databases' folder. A second copy goes to the folder
    // named by ZOVRANT_PICTURES, but only when that variable is set and not empty.
    void Save(const char* name)
    {
        Window->grab().save(Bases.FilePath(QString::fromLatin1(name)));
        if (const QByteArray folder = qgetenv("ZOVRANT_PICTURES"); !folder.isEmpty())
            Window->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromLatin1(name)));
    }
};

TEST_F(PositionsTabTest, TheCheckBoxSwitchesBetweenTheBookedRowsAndTheirNetFollowingTheBookings)
{
    TPositionsTab* tab = Window->tabPositions;
    ASSERT_NE(tab, nullptr);
    // The positions page must be the first page of the main window's tab control.
    EXPECT_EQ(Window->PageControl1->indexOf(tab), 0);
    EXPECT_EQ(Window->PageControl1->tabText(0), QStringLiteral("Открытые позиции (QUIK)"));
    EXPECT_TRUE(tab->isAncestorOf(Window->grdClientOpenPositions));
    EXPECT_EQ(tab->chNetted->text(), QStringLiteral("Свёрнуто по клиенту, бумаге и стратегии"));

    // Worked net: C1/Trend has Long 5 and Short 2, which nets to Long 3. C2/Trend has Long 1 and
    // Short 1, which nets to zero and gives no row. C1/Swing stays Short 3.
    AddPosition("C1", "Trend", "Long", 5);
    AddPosition("C1", "Trend", "Short", 2);
    AddPosition("C2", "Trend", "Long", 1);
    AddPosition("C2", "Trend", "Short", 1); // nets to nothing
    AddPosition("C1", "Swing", "Short", 3);
    // The rows are only read once the base is connected. The assertion makes sure the row counts
    // below come from the inserted data.
    Core->Watch().actConnectToBaseExecute();
    ASSERT_TRUE(Core->DatMod().conQuikData().Connected());

    // Unchecked: the booked rows, editable, as before.
    EXPECT_FALSE(tab->chNetted->isChecked());
    EXPECT_TRUE(Window->grdClientOpenPositions->isVisible());
    EXPECT_FALSE(tab->grdNettedPositions->isVisible());
    // Five booked rows, one for each AddPosition; nothing is netted in this view.
    ASSERT_EQ(Window->grdClientOpenPositions->model()->rowCount(), 5);
    Save("positions-booked.png");

    // The click lands near the left edge of the check box, halfway down, so it hits the indicator
    // the operator would click.
    QTest::mouseClick(tab->chNetted, Qt::LeftButton, Qt::NoModifier, QPoint(8, tab->chNetted->height() / 2));
    ASSERT_TRUE(tab->chNetted->isChecked());
    EXPECT_FALSE(Window->grdClientOpenPositions->isVisible());
    ASSERT_TRUE(tab->grdNettedPositions->isVisible());
    QAbstractItemModel* netted = tab->grdNettedPositions->model();
    QStringList titles;
    for (int column = 0; column < netted->columnCount(); ++column)
        titles << netted->headerData(column, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Код клиента"), QStringLiteral("Символ"), QStringLiteral("Стратегия"),
                                   QStringLiteral("Позиция"), QStringLiteral("Кол-во лот")}));
    // Two rows, C1/Swing before C1/Trend. C2 is absent because its lots net to zero.
    EXPECT_EQ(Rows(tab->grdNettedPositions),
              (QStringList{QStringLiteral("C1|SBER|Swing|Short|3"), QStringLiteral("C1|SBER|Trend|Long|3")}));
    // The lots column of the net is not editable: the net is derived from the booked rows.
    EXPECT_FALSE(netted->flags(netted->index(0, 4)) & Qt::ItemIsEditable);
    EXPECT_FALSE(tab->lblNettedFailure->isVisible());
    Save("positions-netted.png");

    // An entry booked while the net is shown: it follows once the bookings are read again.
    TPositionKey key{QStringLiteral("C2"), QStringLiteral("SBER"), QStringLiteral("Trend"), QStringLiteral("Demo.wsp"),
                     QStringLiteral("5 min"), QStringLiteral("Short")};
    // Books C2/Trend Short 4 while the net is shown. C2/Trend had netted to zero, so a third row
    // with Short 4 appears.
    Core->DatMod().InsertOpenPosition(key, 4, QStringLiteral("Entry"));
    // The net does not change at the moment of the insert. WaitUntil polls until the bookings have
    // been read again and the grid has three rows.
    ASSERT_TRUE(WaitUntil([&] { return Rows(tab->grdNettedPositions).size() == 3; }));
    EXPECT_EQ(Rows(tab->grdNettedPositions).last(), QStringLiteral("C2|SBER|Trend|Short|4"));

    // Unchecked again: the booked rows, the new one among them, still editable.
    QTest::mouseClick(tab->chNetted, Qt::LeftButton, Qt::NoModifier, QPoint(8, tab->chNetted->height() / 2));
    EXPECT_FALSE(tab->chNetted->isChecked());
    EXPECT_TRUE(Window->grdClientOpenPositions->isVisible());
    EXPECT_FALSE(tab->grdNettedPositions->isVisible());
    QAbstractItemModel* booked = Window->grdClientOpenPositions->model();
    // Six rows: the five added at the start plus the one booked through InsertOpenPosition.
    EXPECT_EQ(booked->rowCount(), 6);
    EXPECT_TRUE(booked->flags(booked->index(0, 3)) & Qt::ItemIsEditable);
    // Any error reported to the environment during the test fails it, and the failure message
    // lists all of the errors.
    EXPECT_TRUE(Env.Errors.isEmpty()) << Env.Errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PositionsTabTest, AFailedReadEmptiesTheNetAndSaysWhy)
{
    AddPosition("C1", "Trend", "Long", 5);
    Core->Watch().actConnectToBaseExecute();
    TPositionsTab* tab = Window->tabPositions;
    // Checking the box from code switches the view just as the mouse click in the other test does.
    tab->chNetted->setChecked(true);
    ASSERT_EQ(Rows(tab->grdNettedPositions), QStringList{QStringLiteral("C1|SBER|Trend|Long|5")});

    // The table gone from under the program (another program's change): no exception leaves
    // the refresh, the grid empties and the failure is shown above it.
    Bases.Exec(Bases.BridgePath(), QStringLiteral("ALTER TABLE tClientOpenPositions RENAME TO tGone"));
    // RefreshNetted is called directly, so the failure happens here, synchronously, rather than at
    // some later refresh.
    tab->RefreshNetted();
    EXPECT_TRUE(Rows(tab->grdNettedPositions).isEmpty());
    EXPECT_TRUE(tab->lblNettedFailure->isVisible());
    EXPECT_TRUE(tab->lblNettedFailure->text().startsWith(QStringLiteral("Свёрнутые позиции не прочитаны:")))
        << tab->lblNettedFailure->text().toStdString();

    // Back: the next refresh shows the rows and hides the failure.
    Bases.Exec(Bases.BridgePath(), QStringLiteral("ALTER TABLE tGone RENAME TO tClientOpenPositions"));
    // Once the name is restored, the same call recovers by itself; nothing is reset in between.
    tab->RefreshNetted();
    EXPECT_EQ(Rows(tab->grdNettedPositions), QStringList{QStringLiteral("C1|SBER|Trend|Long|5")});
    EXPECT_FALSE(tab->lblNettedFailure->isVisible());
}

} // namespace
