#pragma once

#include "base/Environment.h"
#include "data/SignalRows.h"

#include <QAbstractTableModel>

// The accounts of one signal: each transaction (the new order, then its withdrawals) with
// its hop times and its result in words, and each account a limit refused. A row still
// waiting for a final status is coloured.
class TSignalAccountsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn {
        colCode, colTransId, colKind, colStatus, colResult, colOrderNumber, colDescription, colHopWrite,
        colHopAccept, colHopDone, ColumnCount
    };

    explicit TSignalAccountsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void Show(QList<TSignalAccountRow> rows);
    const QList<TSignalAccountRow>& Rows() const { return FRows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<TSignalAccountRow> FRows;
};
