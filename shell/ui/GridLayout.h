#pragma once

#include <QList>
#include <QString>
#include <optional>

// How the operator has laid out a grid: what the window remembers of it between runs.
struct TGridLayout {
    QList<int> Widths;  // by column (the model's order); 0 for a column hidden at the time
    QList<int> Order;   // the columns in their on-screen order, left to right
    int SortColumn = -1; // -1: the table's own order
    bool Descending = false;

    bool operator==(const TGridLayout&) const = default;
};

// The layout as one short printable text: "w=80,120,95;o=0,2,1;s=1,d" (widths, on-screen
// order, sort column and "a" or "d"; "s=-" when the grid is not sorted).
QString GridLayoutText(const TGridLayout& layout);

// The layout a text gives for a grid of that many columns; none when the text is not one
// GridLayoutText writes for that many columns (a width out of range, an order that is not
// each column once, a sort column outside the grid, anything more or less).
std::optional<TGridLayout> ReadGridLayout(const QString& text, int columns);
