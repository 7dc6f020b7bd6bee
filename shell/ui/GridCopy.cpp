#include "shell/ui/DataGrid.h"

#include "shell/ui/CheckColumn.h"
#include "shell/ui/GridExport.h"

#include <QItemSelectionModel>
#include <QStyledItemDelegate>
#include <algorithm>

// What a grid tells of its rows as text: the rows copied to the clipboard and the row a
// deletion asks about.

namespace {

// A cell's text as the grid shows it, also for a row the grid has not read yet; a check
// as 1 or 0. One line: a tab or a line break inside would split the cell when pasted.
QString ShownText(const TDataGrid& grid, const QModelIndex& index)
{
    const TGridModel& model = grid.GridModel();
    QString text;
    if (model.IsCheckColumn(index.column())) {
        text = TCheckColumnDelegate::Checked(model.StoredValue(index)) ? QStringLiteral("1") : QStringLiteral("0");
    } else {
        text = model.StoredText(index);
        auto* words = qobject_cast<QStyledItemDelegate*>(grid.itemDelegateForIndex(index));
        if (words && model.Columns()[index.column()].Words)
            text = words->displayText(text, grid.locale());
    }
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return text;
}

QString Title(const TDataGrid& grid, int column)
{
    return grid.GridModel().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
}

} // namespace

QString TDataGrid::SelectedRowsText() const
{
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty() && currentIndex().isValid())
        rows << currentIndex().row();
    std::sort(rows.begin(), rows.end());
    const QList<int> columns = ShownColumns(*this);
    QStringList cells;
    for (int column : columns)
        cells << Title(*this, column);
    QString text = cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (int row : rows) {
        cells.clear();
        for (int column : columns)
            cells << ShownText(*this, FModel.index(row, column));
        text += cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return text;
}

QString TDataGrid::DeleteQuestion(int row) const
{
    // Two columns name a row well enough (a client and a security, an order's id and its
    // symbol); a check says nothing of which row it is.
    constexpr int kNamingColumns = 2;
    QStringList named;
    for (int column : ShownColumns(*this)) {
        if (named.size() == kNamingColumns)
            break;
        if (FModel.IsCheckColumn(column))
            continue;
        // As the row shows now: a row being typed in is not stored yet.
        named << Title(*this, column) + QStringLiteral(": ")
                     + FModel.data(FModel.index(row, column), Qt::DisplayRole).toString();
    }
    QString question = QStringLiteral("Удалить запись?");
    if (!named.isEmpty())
        question += QStringLiteral("\n\n") + named.join(QStringLiteral(", "));
    return question;
}
