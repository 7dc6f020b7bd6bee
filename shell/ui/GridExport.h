#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class QIODevice;
class QTableView;

// A grid's rows as a CSV file for a spreadsheet: UTF-8 with a byte order mark (so that a
// spreadsheet on a Russian desk reads the Cyrillic titles right), ";" between fields, CRLF
// at each line's end, the titles first. The columns are the ones the operator sees, in
// the order he has put them; every row of the grid is written, also rows a paged grid has
// not read yet. Numbers are written with "." whatever the regional decimal separator, in
// full (the display format's rounding is the grid's, not the file's), date-times as
// "yyyy-MM-dd HH:mm:ss", yes/no as 1/0, texts as they are: a field holding ";", a quote
// or a line break is quoted, its quotes doubled, and a text a spreadsheet would take for
// a formula ("=", "+", "-", "@" first) gets a leading apostrophe. A column the grid words
// (a status, an order's outcome) is written in the same words, for every row.

// The grid's columns as the operator sees them: the shown ones in their on-screen order.
QList<int> ShownColumns(const QTableView& grid);

// One cell as the file holds it, unquoted: the cell's stored value where the grid has
// one, else the text the grid shows.
QString CsvText(const QVariant& stored, const QVariant& shown);

// Quotes the field when a spreadsheet would otherwise split or misread it.
QString CsvField(const QString& text);

// Writes the grid. Returns the number of rows written; throws TError when the device
// refuses the bytes.
int WriteGridCsv(const QTableView& grid, QIODevice& device);

// Writes the grid to the file as a whole: the file is replaced only once every row is in
// it, so a failure leaves the earlier file as it was. Throws TError naming the file.
int SaveGridCsv(const QTableView& grid, const QString& path);
