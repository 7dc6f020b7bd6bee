#pragma once

#include "base/Environment.h"
#include "data/LazyRows.h"
#include "data/SignalRows.h"

#include <QAbstractTableModel>
#include <QHash>
#include <functional>
#include <optional>

class TConnection;

// The signals grid's rows: one per strategy order this run handled (and each one earlier
// runs left waiting for a final status), the newest first. The model holds only their keys;
// the counts of the rows on screen are read a page at a time by the one aggregate
// statement of TSignalReport, so a refresh costs the rows shown, not the report's size.
// The alert row's symbol and wording are read once per signal and kept for the run (the
// platform moves a filled or cancelled order out of ActiveOrders); so is the moment the
// signal was first noticed, which stands in for the time the alert row was read on a
// bridge database without the hop columns.
class TSignalsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn {
        colTime, colTable, colId, colSymbol, colWording, colAccounts, colSent, colAccepted, colExecuted,
        colRejected, colRefused, colWithdrawn, colHopWrite, colHopAccept, colHopDone, colOutcome, ColumnCount
    };

    // stragglerSeconds: how long a signal may wait before it shows as a straggler (0 or
    // less: never).
    TSignalsModel(TConnection& bridge, TConnection& alerts, TEnvironment& environment,
                  std::function<int()> stragglerSeconds, QObject* parent = nullptr);

    // Takes in the signals that appeared and reads the counts of the rows shown again.
    // Throws TError when the new signals cannot be read.
    void Refresh();
    // The signal of a row.
    TSignalKey Key(int row) const { return TSignalKey::Unpacked(FRows.Id(row)); }
    // The counts of a row as last read; none when they cannot be read.
    std::optional<TSignalCounts> Counts(int row) const;
    // The counts of these signals, read in one aggregate statement: for the order grids'
    // outcome column. Throws TError.
    QHash<qint64, TSignalCounts> CountsOf(const QList<TSignalKey>& keys);
    // Whether a row is incomplete, and whether it is a straggler.
    bool Waiting(int row) const;
    bool Straggler(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // The values of the rows of these keys, in the order of TLazyRows (the key first).
    QVector<QVector<QVariant>> Fetch(const QList<qint64>& packedKeys);
    void LearnAlerts(const QList<TSignalKey>& keys);
    const QVector<QVariant>* Values(int row) const;

    TSignalReport FReport;
    TConnection& FAlerts;
    TEnvironment& FEnvironment;
    std::function<int()> FStragglerSeconds;
    mutable TLazyRows FRows;
    QHash<qint64, TAlertSummary> FAlertRows;   // by packed key, kept for the run
    QHash<qint64, qint64> FNoticedMs;         // by packed key: when the grid first had it
};
