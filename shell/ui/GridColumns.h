#pragma once

#include "shell/ui/GridModel.h"

// The column of the report that shows the terminal's status in words, and the column of
// the order grids that shows what became of each order: they show a field of their grid
// (the status; the order's id) through a delegate of the main window.
inline const QString kStatusWordsTitle = QStringLiteral("Статус словами");
inline const QString kOutcomeTitle = QStringLiteral("Итог");
// The grid column of that title; -1 when none.
int ColumnTitled(const QList<TGridColumn>& columns, const QString& title);

// The columns of the main window's grids, in order, with their titles and display formats.
QList<TGridColumn> grdClientOpenPositionsColumns();
QList<TGridColumn> OpenPositionsColumns();   // RxDBGrid1
QList<TGridColumn> ActiveOrdersColumns();    // RxDBGrid2
QList<TGridColumn> FilledOrdersColumns();    // RxDBGrid4
QList<TGridColumn> CanceledOrdersColumns();  // RxDBGrid3
QList<TGridColumn> QuotesColumns();          // RxDBGrid5
QList<TGridColumn> OrderNumberColumns();     // DBGrid1
QList<TGridColumn> PortfolioColumns();       // grdPortfolio
QList<TGridColumn> grdRiskRefusalsColumns();    // grdRiskRefusals
