#pragma once

#include "shell/ui/GridModel.h"

#include <QTableView>

class TTable;

class QAction;
class TGridFind;

// A grid over a table object: a title row, a row indicator, columns the operator resizes
// and moves. It shares the table's current row: a row chosen in the grid becomes the
// table's current row, and the table's current row is the grid's. The operator selects
// rows (Shift, Ctrl) and copies them (Ctrl+C), finds a text (Ctrl+F), and orders the
// table by a click on a column title, a second click on it reversing the order; the
// context menu holds the copy and the find. Editing, and deleting with a question first,
// are switched on per grid.
class TDataGrid : public QTableView {
    Q_OBJECT
public:
    TDataGrid(TTable& table, QList<TGridColumn> columns, TEnvironment& environment,
              QWidget* parent = nullptr);

    TTable& Table() const { return FTable; }
    TGridModel& GridModel() { return FModel; }
    const TGridModel& GridModel() const { return FModel; }

    // The operator may change cells, add a row (Insert) and delete the current row
    // (Ctrl+Delete), which asks first. A row being added is stored as a whole when the
    // operator leaves it (GridCells.h); check columns take only a check.
    void AllowEditing();
    // Every grid orders its table by a click on a column title; kept for the windows that
    // ask for it by name.
    void AllowTitleSort() {}

    // Deletes the current row once the operator confirms it; the question names the row
    // (DeleteQuestion).
    void DeleteCurrentRow();
    // "Удалить запись?" and, after an empty line, the row's first shown columns as
    // "title: value" (GridCopy.cpp).
    QString DeleteQuestion(int row) const;
    // Adds an empty row to edit.
    void AppendRow();
    // Orders the table by the grid's column: ascending, or descending when it is already
    // ordered ascending by it; the column's title shows the order.
    void SortByColumn(int column);
    // Orders the table by the grid's column in the given direction (-1: the order the
    // table had when the grid was made).
    void SortBy(int column, Qt::SortOrder order);
    int SortColumn() const { return FSortColumn; }
    Qt::SortOrder SortOrder() const { return FSortOrder; }

    // The selected rows (the current row when none is selected) as text a spreadsheet
    // pastes: a line of titles first, tabs between cells, the shown columns in their
    // on-screen order, cells as the grid shows them (GridCopy.cpp). Throws TError when a
    // row not read yet cannot be read.
    QString SelectedRowsText() const;
    // Puts the selected rows on the clipboard.
    void CopySelectedRows();
    // Opens the grid's find window.
    void ShowFind();
    QAction* CopyAction() const { return FCopy; }
    QAction* FindAction() const { return FFind; }

    // The column widths, on-screen order and sort as one printable text, for the window to
    // keep between runs (GridLayout.h). Optional columns stay shown or hidden by the table.
    QString LayoutText() const;
    // Applies a text LayoutText gave: widths, order and the sort (the table is ordered so);
    // the grid then keeps the widths when its first rows come. False, and nothing changed,
    // when the text is not one or is for another number of columns.
    bool RestoreLayout(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // In an editable grid Tab stops at the last cell and Shift+Tab at the first: going
    // round to the other end of the table would store the row being entered and put the
    // next key typed into the first row's first cell.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void AddActions();
    void ShowSortIndicator();
    void ShowTableRow(int row);
    void TakeGridRow(const QModelIndex& current);
    // The first rows the grid shows size its columns to their contents; after that the
    // widths are the operator's.
    void SizeColumnsOnce();
    // Hides an optional column whose field the table does not have.
    void ShowOptionalColumns();

    TTable& FTable;
    TEnvironment& FEnvironment;
    TGridModel FModel;
    bool FEditing = false;
    bool FFollowingTable = false;
    bool FColumnsSized = false;
    const QString FOwnSortField;
    const Qt::SortOrder FOwnSortOrder;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    QAction* FCopy = nullptr;
    QAction* FFind = nullptr;
};
