/*
 * Ties a QTableView to a table object through a grid model, so that the two share one current row.
 * ShowTableRow moves the grid to the table's row, TakeGridRow moves the table to the grid's, and
 * the FFollowingTable flag keeps each from setting off the other. A click on a column title sorts
 * the table through SortByColumn and SortBy, which first store a pending edit and keep the
 * header's indicator matching the order actually applied. Model resets and insertions re-check the
 * optional columns, size the columns once from the first rows, and select the table's row again.
 * Editing, appending and confirmed deletion work only after AllowEditing.
 */
#include "shell/ui/DataGrid.h"

#include "data/Table.h"
#include "shell/ui/CheckColumn.h"
#include "shell/ui/GridFind.h"
#include "shell/ui/GridKeys.h"
#include "shell/ui/RowIndicator.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <algorithm>
#include <QKeyEvent>

TDataGrid::TDataGrid(TTable& table, QList<TGridColumn> columns, TEnvironment& environment, QWidget* parent)
    : QTableView(parent), FTable(table), FEnvironment(environment),
      FModel(table, std::move(columns), environment.Regional, this), FOwnSortField(table.SortColumn()),
      FOwnSortOrder(table.SortOrder())
{
    setModel(&FModel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(true);
    // FSortColumn starts at -1, so at first no title shows an order.
    ShowSortIndicator();
    // The header flips its own indicator on a click; the grid's order is the one shown.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TDataGrid::SortByColumn);
    setVerticalHeader(new TRowIndicator(this));
    verticalHeader()->setVisible(true);
    // Rows get a fixed height of the font's line height plus 6 pixels, e.g. 22 for a 16-pixel
    // line.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int column = 0; column < FModel.columnCount(); ++column) {
        // A check column gets its own delegate; a column delegate takes precedence over the
        // whole-view delegate that AllowEditing sets.
        if (FModel.IsCheckColumn(column))
            setItemDelegateForColumn(column, new TCheckColumnDelegate(this));
    }

    connect(&FTable, &TDataSet::CurrentRowChanged, this, &TDataGrid::ShowTableRow);
    // A row the operator picks becomes the table's row. The moves ShowTableRow makes itself also
    // arrive here and are ignored through FFollowingTable.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { TakeGridRow(current); });
    // Before any row, each title is shown whole; the first rows size the columns again.
    for (int column = 0; column < FModel.columnCount(); ++column)
        setColumnWidth(column, std::max(columnWidth(column), horizontalHeader()->sectionSizeHint(column)));
    // A reset forgets the grid's current index; the table still knows its row.
    ShowOptionalColumns();
    // A reset may bring a table with other fields, so the optional columns are checked again
    // before the row is selected.
    connect(&FModel, &QAbstractItemModel::modelReset, this, [this] {
        ShowOptionalColumns();
        SizeColumnsOnce();
        ShowTableRow(FTable.RecNo());
    });
    // The first rows may arrive by insertion rather than by a reset, so sizing is tried here too.
    connect(&FModel, &QAbstractItemModel::rowsInserted, this, [this] {
        SizeColumnsOnce();
        ShowTableRow(FTable.RecNo());
    });
    // Removing rows shifts the indices. The grid goes back to the table's row, or loses its
    // current index if RecNo is now out of range.
    connect(&FModel, &QAbstractItemModel::rowsRemoved, this, [this] { ShowTableRow(FTable.RecNo()); });
    AddActions();
}

void TDataGrid::AddActions()
{
    // Each grid's keys act only where the focus is, so two grids of a window never clash.
    FCopy = new QAction(QStringLiteral("Копировать"), this);
    FCopy->setShortcut(QKeySequence::Copy);
    FCopy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(FCopy, &QAction::triggered, this, &TDataGrid::CopySelectedRows);
    FFind = new QAction(QStringLiteral("Найти..."), this);
    FFind->setShortcut(QKeySequence::Find);
    FFind->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(FFind, &QAction::triggered, this, &TDataGrid::ShowFind);
    addAction(FCopy);
    addAction(FFind);
    // The two actions added above become the grid's context menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TDataGrid::ShowFind()
{
    // A window may have given the grid its find window already.
    auto* find = findChild<TGridFind*>(QString(), Qt::FindDirectChildrenOnly);
    if (!find)
        find = new TGridFind(*this, FEnvironment);
    find->Popup();
}

void TDataGrid::CopySelectedRows()
{
    // SelectedRowsText may throw, and it runs before setText, so a failure leaves the clipboard as
    // it was.
    Guarded(FEnvironment, [this] { QGuiApplication::clipboard()->setText(SelectedRowsText()); });
}

void TDataGrid::ShowOptionalColumns()
{
    const QList<TGridColumn>& columns = FModel.Columns();
    for (int column = 0; column < columns.size(); ++column) {
        if (columns[column].Optional)
            setColumnHidden(column, !FModel.HasField(column));
    }
}

void TDataGrid::SizeColumnsOnce()
{
    // An empty model does not use up the single sizing, so a reset to no rows leaves it for the
    // first real rows.
    if (FColumnsSized || FModel.rowCount() == 0)
        return;
    FColumnsSized = true;
    horizontalHeader()->setResizeContentsPrecision(100); // the first hundred rows decide
    resizeColumnsToContents();
}

void TDataGrid::AllowEditing()
{
    FEditing = true;
    FModel.SetEditable(true);
    // The whole-view delegate serves every column without a delegate of its own; the check columns
    // keep theirs.
    setItemDelegate(new TGridCellDelegate(*this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
}

void TDataGrid::ShowTableRow(int row)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.row() == row)
        return;
    // setCurrentIndex emits currentRowChanged. The flag makes TakeGridRow ignore that signal, so
    // the table is not told to move to the row it is already on.
    FFollowingTable = true;
    if (row < 0 || row >= FModel.rowCount())
        selectionModel()->clearCurrentIndex();
    else
        setCurrentIndex(FModel.index(row, current.isValid() ? current.column() : 0));
    FFollowingTable = false;
}

void TDataGrid::TakeGridRow(const QModelIndex& current)
{
    if (FFollowingTable || !current.isValid() || current.row() == FTable.RecNo())
        return;
    // Moving off a row being edited stores it first, which may fail: report, stay.
    Guarded(FEnvironment, [&] { FTable.SetRecNo(current.row()); });
    // The table may refuse the move, e.g. when row 4 cannot be stored on the way to row 7. RecNo
    // then stays 4, and the grid is put back on row 4.
    if (FTable.RecNo() != current.row())
        ShowTableRow(FTable.RecNo());
}

void TDataGrid::DeleteCurrentRow()
{
    if (!FEditing || !FTable.Active() || FTable.RecNo() < 0)
        return;
    QString question;
    Guarded(FEnvironment, [&] { question = DeleteQuestion(FTable.RecNo()); });
    // An empty question means DeleteQuestion threw inside Guarded. Otherwise it always returns
    // text, so nothing is deleted without a question being shown.
    if (question.isEmpty() || !FEnvironment.Confirm(question))
        return;
    Guarded(FEnvironment, [this] { FTable.Delete(); });
}

void TDataGrid::AppendRow()
{
    if (!FEditing || !FTable.Active())
        return;
    Guarded(FEnvironment, [this] { FTable.Append(); });
}

void TDataGrid::SortByColumn(int column)
{
    // Column 2 clicked once sorts ascending, twice descending, and a third time ascending again,
    // since the order is no longer ascending. A click on another column always starts ascending.
    const bool again = column == FSortColumn && FSortOrder == Qt::AscendingOrder;
    SortBy(column, again ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TDataGrid::SortBy(int column, Qt::SortOrder order)
{
    const QList<TGridColumn>& columns = FModel.Columns();
    // Valid columns are -1 (the table's own order) up to the last grid column.
    if (column >= columns.size() || column < -1)
        return;
    Guarded(FEnvironment, [&] {
        // A row being edited is stored first, as leaving it would store it; one that
        // cannot be stored stays, unsorted.
        if (FTable.State() != TDataSet::TState::Browse && !FTable.Post())
            return;
        if (column < 0)
            FTable.Sort(FOwnSortField, FOwnSortOrder);
        else
            FTable.Sort(columns[column].Field, order);
        // The column and order are recorded only after Sort has returned, so a failed store or
        // sort leaves them unchanged.
        FSortColumn = column;
        FSortOrder = order;
    });
    // Runs in every case, after the guard. When no sort happened, it sets the header back from the
    // flip it made on the click.
    ShowSortIndicator();
}

void TDataGrid::ShowSortIndicator()
{
    // -1: no column's title shows an order (the database's own).
    horizontalHeader()->setSortIndicator(FSortColumn, FSortOrder);
}

QModelIndex TDataGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const QModelIndex next = QTableView::moveCursor(action, modifiers);
    if (!FEditing || !current.isValid() || !next.isValid())
        return next;
    // A wrap shows up as MoveNext landing on an earlier row, or MovePrevious on a later one. Tab
    // on the last cell of row 9 would land on row 0, so the current cell is kept instead.
    const bool wrapped = (action == MoveNext && next.row() < current.row())
                         || (action == MovePrevious && next.row() > current.row());
    return wrapped ? current : next;
}

void TDataGrid::keyPressEvent(QKeyEvent* event)
{
    // Where the window's shortcut did not take Ctrl+C first, the view would copy one cell.
    if (event->matches(QKeySequence::Copy)) {
        CopySelectedRows();
        return;
    }
    // Delete needs exactly Ctrl, with no other modifier; Insert below must come with none.
    if (FEditing && event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        DeleteCurrentRow();
        return;
    }
    if (FEditing && event->key() == Qt::Key_Insert && event->modifiers() == Qt::NoModifier) {
        AppendRow();
        return;
    }
    QTableView::keyPressEvent(event);
}
