#include "base/LogLines.h"
#include "base/OperationLog.h"
#include "shell/ui/LogFind.h"
#include "shell/ui/LogSearch.h"
#include "shell/ui/LogView.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Paints as the view's own delegate does and notes the rows it was asked to paint.
class TPaintRecorder : public QStyledItemDelegate {
public:
    mutable QList<int> Rows;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        Rows << index.row();
        QStyledItemDelegate::paint(painter, option, index);
    }
};

// The log tab's view over an operation log, shown offscreen; the lines are numbered
// "line 0", "line 1", ... after the date and time.
class LogViewTest : public ::testing::Test {
protected:
    TTestEnvironment Env;
    // Small blocks of text and small chunks of the index: both go to disk within a test.
    TOperationLog Log{Env.Environment, TLogLines::TBound{4096, 2, 256, 2}};
    TPaintRecorder Painted; // outlives the view that paints with it
    std::unique_ptr<TLogView> View;
    int Logged = 0;

    void AddLines(int count)
    {
        for (int i = 0; i < count; ++i, ++Logged)
            Log.AddToLog(QStringLiteral("line %1").arg(Logged));
    }
    // One turn of the event loop, and the painting it asked for.
    static void Turn()
    {
        QApplication::processEvents();
        QApplication::sendPostedEvents();
    }
    void Show(int lines)
    {
        AddLines(lines);
        View = std::make_unique<TLogView>(Log.Lines());
        View->setItemDelegate(&Painted);
        View->resize(400, 200);
        View->show();
        Turn();
    }
    QScrollBar* Bar() const { return View->verticalScrollBar(); }
    QModelIndex Row(int row) const { return View->model()->index(row, 0); }
    int TopRow() const { return View->indexAt(QPoint(2, 1)).row(); }
    // The row shown whole in the view, text and all.
    bool Shows(int row) const
    {
        return View->viewport()->rect().contains(View->visualRect(Row(row)))
            && Row(row).data().toString() == Log.Line(row);
    }
    void Click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(View->viewport(), Qt::LeftButton, modifiers, View->visualRect(Row(row)).center());
    }
    // As the platform delivers a double click: a click, then the second press as a double click.
    void DoubleClick(int row)
    {
        Click(row);
        QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, View->visualRect(Row(row)).center());
    }
    QLineEdit* Editor(int row) const { return qobject_cast<QLineEdit*>(View->indexWidget(Row(row))); }
    // The find window's search, waited for to its end.
    bool SearchEnds() const
    {
        return QTest::qWaitFor([this] { return !View->FindWindow()->Searching(); }, 20000);
    }
    QString Status() const { return View->FindWindow()->lblStatus->text(); }
    int CurrentRow() const { return View->currentIndex().row(); }
    // Pixels of the row drawn in a red well apart from grey and black: the error colour
    // through the font's smoothing.
    int RedPixels(const QImage& image, int row) const
    {
        const QRect rect = View->visualRect(Row(row)).intersected(image.rect());
        int red = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                red += pixel.red() > pixel.green() + 60 && pixel.red() > pixel.blue() + 60;
            }
        }
        return red;
    }
    QString Text(int number) const { return QStringLiteral("09.12.2008 9:05:03 line %1").arg(number); }
};

TEST_F(LogViewTest, LinesOfOneTurnComeAsOneBatchAndTheViewFollowsTheEnd)
{
    Show(500);
    View->scrollToBottom();
    Turn();
    ASSERT_TRUE(Shows(499));

    // A dispatch logs a line per account within one turn of the event loop.
    QSignalSpy inserted(&Log.Lines(), &QAbstractItemModel::rowsInserted);
    AddLines(30);
    EXPECT_EQ(Log.LineCount(), 530); // held at once: the log file sees them
    EXPECT_EQ(View->model()->rowCount(), 500);
    Painted.Rows.clear();
    Turn();

    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 500);
    EXPECT_EQ(inserted[0][2].toInt(), 529);
    EXPECT_EQ(View->model()->rowCount(), 530);
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
    EXPECT_TRUE(Shows(529));
    EXPECT_EQ(Row(529).data().toString(), Text(529));
    // Painting visits the rows on screen, not the rows the log holds.
    ASSERT_FALSE(Painted.Rows.isEmpty());
    EXPECT_TRUE(Painted.Rows.contains(529));
    const int onScreen = View->viewport()->height() / View->visualRect(Row(0)).height() + 1;
    EXPECT_GE(*std::min_element(Painted.Rows.begin(), Painted.Rows.end()), 530 - onScreen);
}

TEST_F(LogViewTest, AViewTheOperatorScrolledUpStaysWhereItIs)
{
    Show(500);
    View->scrollToBottom();
    Turn();
    Bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    const int top = TopRow();
    const int value = Bar()->value();
    const int maximum = Bar()->maximum();
    ASSERT_LT(value, maximum);

    AddLines(40);
    Turn();
    EXPECT_EQ(TopRow(), top);
    EXPECT_EQ(Bar()->value(), value);
    EXPECT_EQ(Bar()->maximum(), maximum + 40); // the new lines are there to scroll to
    EXPECT_TRUE(Shows(top));

    // Back at the end, the view follows again, also when it is made smaller there.
    Bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    AddLines(1);
    Turn();
    EXPECT_TRUE(Shows(540));
    View->resize(400, 120);
    Turn();
    EXPECT_TRUE(Shows(540));
}

TEST_F(LogViewTest, TheOperatorEditsInsertsAndDeletesLines)
{
    Show(6);

    // A double click edits the line under the mouse.
    DoubleClick(2);
    QLineEdit* editor = Editor(2);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), Text(2));
    editor->setText(QStringLiteral("edited"));
    QTest::keyClick(editor, Qt::Key_Return);
    Turn(); // the delegate stores the text from the event loop
    EXPECT_EQ(Log.Line(2), QStringLiteral("edited"));

    // F2 edits the current line.
    View->setCurrentIndex(Row(4));
    QTest::keyClick(View.get(), Qt::Key_F2);
    editor = Editor(4);
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("by key"));
    QTest::keyClick(editor, Qt::Key_Return);
    Turn(); // the delegate stores the text from the event loop
    EXPECT_EQ(Log.Line(4), QStringLiteral("by key"));

    // Insert adds an empty line after the current one and edits it.
    Click(0);
    QTest::keyClick(View.get(), Qt::Key_Insert);
    editor = Editor(1);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->text().isEmpty());
    QTest::keyClicks(editor, QStringLiteral("typed"));
    QTest::keyClick(editor, Qt::Key_Return);
    Turn(); // the delegate stores the text from the event loop
    ASSERT_EQ(Log.LineCount(), 7);
    EXPECT_EQ(Log.Line(1), QStringLiteral("typed"));

    // Delete removes the selected lines, chosen with the mouse; a line logged meanwhile and
    // not yet shown stays, after the others.
    Click(1);                            // "typed"
    Click(3, Qt::ControlModifier);       // "edited"
    Click(4, Qt::ShiftModifier | Qt::ControlModifier); // through line 3
    AddLines(1);
    QTest::keyClick(View.get(), Qt::Key_Delete);
    EXPECT_EQ(LogLinesOf(Log), (QStringList{Text(0), Text(1), QStringLiteral("by key"), Text(5), Text(6)}));
    Turn();
    EXPECT_EQ(View->model()->rowCount(), 5);
}

TEST_F(LogViewTest, ALineHeldOnlyOnDiskIsShownAndItsEditIsKept)
{
    Show(2000);
    ASSERT_FALSE(Log.Lines().HeldInMemory(3));
    View->scrollTo(Row(3), QAbstractItemView::PositionAtTop);
    Painted.Rows.clear();
    Turn();
    EXPECT_TRUE(Painted.Rows.contains(3));
    EXPECT_TRUE(Shows(3));
    EXPECT_EQ(Row(3).data().toString(), Text(3));

    DoubleClick(3);
    QLineEdit* editor = Editor(3);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), Text(3));
    editor->setText(QStringLiteral("edited on disk"));
    QTest::keyClick(editor, Qt::Key_Return);
    Turn(); // the delegate stores the text from the event loop

    // Enough lines after it that the edited text goes to disk as well.
    AddLines(2000);
    Turn();
    EXPECT_FALSE(Log.Lines().HeldInMemory(3));
    EXPECT_EQ(Log.Line(3), QStringLiteral("edited on disk"));
    EXPECT_EQ(Row(3).data().toString(), QStringLiteral("edited on disk"));
    EXPECT_EQ(Log.Line(2), Text(2));
    EXPECT_EQ(Log.Line(4), Text(4));
    EXPECT_EQ(Log.Line(3999), Text(3999));
    // Whatever the log holds, two blocks of text stay in memory.
    EXPECT_EQ(Log.Lines().BlocksInMemory(), 2);
}

TEST_F(LogViewTest, DeletingTheWholeLogIsOneRemoval)
{
    Show(1000);
    QSignalSpy removed(&Log.Lines(), &QAbstractItemModel::rowsRemoved);
    View->selectAll();
    QTest::keyClick(View.get(), Qt::Key_Delete);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(Log.LineCount(), 0);
    EXPECT_EQ(Bar()->maximum(), 0);
    AddLines(1);
    Turn();
    EXPECT_TRUE(Shows(0));
}

// Ctrl+F opens the find window; the search goes down from the current line, round past
// the end, over lines held only on disk, and says when nothing holds the text.
TEST_F(LogViewTest, FindReachesALineHeldOnlyOnDiskAndGoesRoundTheEnd)
{
    Log.AddToLog(QStringLiteral("Заявка NEEDLE-1 снята"));
    ++Logged;
    Show(2000);
    Log.AddToLog(QStringLiteral("Заявка needle-2 снята"));
    ++Logged;
    Turn();
    const int last = Logged - 1;
    ASSERT_FALSE(Log.Lines().HeldInMemory(0));
    View->setCurrentIndex(Row(1000));

    QTest::keyClick(View.get(), Qt::Key_F, Qt::ControlModifier);
    TLogFind* find = View->FindWindow();
    ASSERT_TRUE(find->isVisible());
    EXPECT_EQ(find->windowTitle(), QStringLiteral("Найти"));
    QTest::keyClicks(find->edtFind, QStringLiteral("Needle"));
    QTest::mouseClick(find->btnFindNext, Qt::LeftButton);
    ASSERT_TRUE(SearchEnds());
    EXPECT_EQ(CurrentRow(), last);
    EXPECT_TRUE(Status().isEmpty()) << Status().toStdString();

    // F3 in the log: round past the end to the first line, read back from disk, now
    // shown and the only line selected.
    QTest::keyClick(View.get(), Qt::Key_F3);
    ASSERT_TRUE(SearchEnds());
    EXPECT_EQ(CurrentRow(), 0);
    EXPECT_EQ(Status(), QStringLiteral("Поиск продолжен с начала журнала"));
    Turn();
    EXPECT_TRUE(Shows(0));
    EXPECT_EQ(View->selectionModel()->selectedRows(), QModelIndexList{Row(0)});

    // Letter case heeded: only the first line matches, found again from itself.
    find->chkMatchCase->setChecked(true);
    find->edtFind->setText(QStringLiteral("NEEDLE"));
    QTest::keyClick(View.get(), Qt::Key_F3);
    ASSERT_TRUE(SearchEnds());
    EXPECT_EQ(CurrentRow(), 0);

    // Up from the first line goes round to the last; Shift+F3 goes the other way.
    find->chkMatchCase->setChecked(false);
    find->rbUp->setChecked(true);
    find->FindNext();
    ASSERT_TRUE(SearchEnds());
    EXPECT_EQ(CurrentRow(), last);
    EXPECT_EQ(Status(), QStringLiteral("Поиск продолжен с конца журнала"));
    QTest::keyClick(find, Qt::Key_F3, Qt::ShiftModifier);
    ASSERT_TRUE(SearchEnds());
    EXPECT_EQ(CurrentRow(), 0);

    // A text no line holds: the view stays where it is.
    find->edtFind->setText(QStringLiteral("no such text"));
    find->FindNext();
    ASSERT_TRUE(SearchEnds());
    EXPECT_EQ(Status(), QStringLiteral("Текст не найден"));
    EXPECT_EQ(CurrentRow(), 0);
}

// The search reads the log in slices, one per turn of the event loop, so that the
// program's timers run meanwhile; lines logged during the search leave it alone, lines
// removed under it end it.
TEST_F(LogViewTest, FindWalksInSlicesAndGivesWayToAnEdit)
{
    Show(3000);
    TLogFind* find = View->FindWindow();
    find->Search().SetSlice({60000, 100});
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(0);

    View->setCurrentIndex(Row(1));
    find->edtFind->setText(QStringLiteral("line 0"));
    find->FindNext();
    EXPECT_TRUE(find->Searching());
    AddLines(5);
    Turn();
    ASSERT_TRUE(SearchEnds());
    EXPECT_EQ(CurrentRow(), 0);
    EXPECT_GE(ticks, 20); // 2999 lines, 100 a turn

    View->setCurrentIndex(Row(2));
    find->FindNext();
    Turn();
    ASSERT_TRUE(find->Searching());
    Log.Lines().RemoveLines(10, 1);
    EXPECT_FALSE(find->Searching());
    EXPECT_EQ(Status(), QStringLiteral("Журнал изменён во время поиска: поиск прерван"));
    EXPECT_EQ(CurrentRow(), 2);
}

// A line that tells of a failure is painted in the error colour, and so are the further
// lines of its message, also when the first of them is the top row of the view; the
// other lines are not.
TEST_F(LogViewTest, ErrorLinesArePaintedInTheErrorColour)
{
    Show(40);
    Log.AddToLog(QStringLiteral("Загрузка ордеров включена."));
    Log.AddToLog(QStringLiteral("При подключении к базе данных x.db произошла ошибка:\r\nunable to open database file\r\n"
                                "second line of the driver"));
    Log.AddToLog(QStringLiteral("Транзакция номер 5 успешно выполнена."));
    Log.AddToLog(QStringLiteral("Соединение разорвано"));
    Logged += 6;
    AddLines(30); // room below, for the message's further lines to be the top row
    Turn();
    const int plain = 40, head = 41, further = 42, further2 = 43, done = 44, lost = 45;
    View->scrollTo(Row(plain - 1), QAbstractItemView::PositionAtTop);
    Turn();
    ASSERT_TRUE(Shows(lost));
    ASSERT_TRUE(Shows(plain));
    QImage image = View->viewport()->grab().toImage();
    for (int row : {head, further, further2, lost})
        EXPECT_GT(RedPixels(image, row), 10) << row;
    for (int row : {plain - 1, plain, done})
        EXPECT_EQ(RedPixels(image, row), 0) << row;

    // The message's first line scrolled out of sight above.
    View->scrollTo(Row(further), QAbstractItemView::PositionAtTop);
    Turn();
    ASSERT_EQ(TopRow(), further);
    image = View->viewport()->grab().toImage();
    EXPECT_GT(RedPixels(image, further), 10);
    EXPECT_GT(RedPixels(image, further2), 10);
    EXPECT_EQ(RedPixels(image, done), 0);
}

} // namespace
