#include "shell/ui/GridLayout.h"

#include "shell/ui/DataGrid.h"

#include <QHeaderView>
#include <QStringList>
#include <algorithm>

namespace {

// Wider than any screen: a width beyond it is a damaged text, not a column.
constexpr int kWidestColumn = 20000;

QString Numbers(const QList<int>& numbers)
{
    QStringList texts;
    for (int number : numbers)
        texts << QString::number(number);
    return texts.join(QLatin1Char(','));
}

// The numbers of a comma list, each within [low, high]; none when any is not.
std::optional<QList<int>> ReadNumbers(const QString& text, int low, int high)
{
    QList<int> numbers;
    if (text.isEmpty())
        return numbers;
    for (const QString& part : text.split(QLatin1Char(','))) {
        bool ok = false;
        const int number = part.toInt(&ok);
        // toInt takes blanks and a "+"; the text written has neither.
        if (!ok || part != QString::number(number) || number < low || number > high)
            return std::nullopt;
        numbers << number;
    }
    return numbers;
}

} // namespace

QString GridLayoutText(const TGridLayout& layout)
{
    QString sort = QStringLiteral("-");
    if (layout.SortColumn >= 0)
        sort = QString::number(layout.SortColumn) + (layout.Descending ? QStringLiteral(",d") : QStringLiteral(",a"));
    return QStringLiteral("w=%1;o=%2;s=%3").arg(Numbers(layout.Widths), Numbers(layout.Order), sort);
}

std::optional<TGridLayout> ReadGridLayout(const QString& text, int columns)
{
    const QStringList parts = text.split(QLatin1Char(';'));
    if (parts.size() != 3 || !parts[0].startsWith(QLatin1String("w=")) || !parts[1].startsWith(QLatin1String("o="))
        || !parts[2].startsWith(QLatin1String("s=")))
        return std::nullopt;
    TGridLayout layout;
    const std::optional<QList<int>> widths = ReadNumbers(parts[0].mid(2), 0, kWidestColumn);
    const std::optional<QList<int>> order = ReadNumbers(parts[1].mid(2), 0, columns - 1);
    if (!widths || !order || widths->size() != columns || order->size() != columns)
        return std::nullopt;
    QList<int> sorted = *order;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.cbegin(), sorted.cend()) != sorted.cend())
        return std::nullopt; // a column twice means another missing
    layout.Widths = *widths;
    layout.Order = *order;
    const QString sort = parts[2].mid(2);
    if (sort == QLatin1String("-"))
        return layout;
    const QStringList sortParts = sort.split(QLatin1Char(','));
    const std::optional<QList<int>> column = ReadNumbers(sortParts[0], 0, columns - 1);
    if (sortParts.size() != 2 || !column || column->size() != 1
        || (sortParts[1] != QLatin1String("a") && sortParts[1] != QLatin1String("d")))
        return std::nullopt;
    layout.SortColumn = column->first();
    layout.Descending = sortParts[1] == QLatin1String("d");
    return layout;
}

QString TDataGrid::LayoutText() const
{
    const QHeaderView* header = horizontalHeader();
    TGridLayout layout;
    for (int column = 0; column < header->count(); ++column) {
        layout.Widths << (header->isSectionHidden(column) ? 0 : header->sectionSize(column));
        layout.Order << header->logicalIndex(column);
    }
    layout.SortColumn = FSortColumn;
    layout.Descending = FSortOrder == Qt::DescendingOrder;
    return GridLayoutText(layout);
}

bool TDataGrid::RestoreLayout(const QString& text)
{
    const std::optional<TGridLayout> layout = ReadGridLayout(text, FModel.columnCount());
    if (!layout)
        return false;
    QHeaderView* header = horizontalHeader();
    for (int column = 0; column < layout->Widths.size(); ++column) {
        // A column hidden when the layout was taken keeps the width it has.
        if (layout->Widths[column] > 0)
            header->resizeSection(column, layout->Widths[column]);
    }
    for (int visual = 0; visual < layout->Order.size(); ++visual)
        header->moveSection(header->visualIndex(layout->Order[visual]), visual);
    FColumnsSized = true; // the operator's widths, not the first rows', from now on
    // Without a column the grid leaves the table in the order it has.
    if (layout->SortColumn >= 0)
        SortBy(layout->SortColumn, layout->Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    return true;
}
