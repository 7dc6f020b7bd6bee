#include "data/DataSet.h"

#include "data/Connection.h"

// Refreshing a data set: its rows brought up to date, its current row kept.

namespace {

// The rows in memory are those the database holds now: a table read by the last refresh,
// browsed since (an edit in progress is dropped by a re-read, as ever), whose connection
// has seen no change since. A statement may have new parameters: it is always re-run.
bool Unchanged(TDataSet& dataSet, const std::optional<TChangeStamp>& now)
{
    return now && dataSet.RefreshStamp() && *dataSet.RefreshStamp() == *now && !dataSet.IsQuery()
        && dataSet.State() == TDataSet::TState::Browse && dataSet.Settled();
}

// The id of the current row, 0 when there is none. Ids are 64-bit (SQLite gives them so):
// one beyond 32 bits is kept as it is.
qint64 CurrentId(TDataSet& dataSet)
{
    if (dataSet.IsEmpty() || !dataSet.HasField(QStringLiteral("id")))
        return 0;
    return dataSet.FieldByName(QStringLiteral("id")).AsLargeInt();
}

// Where a re-read leaves the current row: on the row with the remembered id, else on the
// first row.
void PlaceCurrentRow(TDataSet& dataSet, qint64 id)
{
    if (!dataSet.HasField(QStringLiteral("id")) || !dataSet.Locate(QStringLiteral("id"), id))
        dataSet.First();
}

} // namespace

void RefreshTable(TDataSet& dataSet) noexcept
{
    if (dataSet.Connection().Busy())
        return;
    try {
        if (dataSet.Active() && !dataSet.IsQuery()) {
            // Taken before anything is read: a change landing later shows in the next stamp.
            const std::optional<TChangeStamp> now = dataSet.Connection().ChangeStamp();
            if (Unchanged(dataSet, now)) {
                // The same rows as a re-read would give: only the current row goes where a
                // re-read would put it, and the views are not reset. Where the id is the
                // key, the current row is the one row with its id and stays without a search.
                if (dataSet.IdIsKey() && !dataSet.IsEmpty())
                    dataSet.SetRecNo(dataSet.RecNo());
                else
                    PlaceCurrentRow(dataSet, CurrentId(dataSet));
                return;
            }
            // Over ODBC nothing tells whether the database changed: a data set that the last
            // refresh read reads what changed as far as it can tell at every refresh. A
            // data set read otherwise since is read in full. A SQLite file without a stamp
            // (a transaction of the connection's own is open) is read in full, now and at
            // the next refresh, for a rollback may take back rows without a trace.
            const bool odbc = dataSet.Connection().Engine() == TConnection::TEngine::Odbc;
            const bool followed = now ? dataSet.RefreshStamp().has_value() : odbc && dataSet.ReadByRefresh();
            if (followed && dataSet.State() == TDataSet::TState::Browse
                && dataSet.RefreshChangedRows(!now || !(*dataSet.RefreshStamp() == *now))) {
                dataSet.SetRefreshStamp(now);
                return;
            }
        }
    } catch (...) {
        // An id that does not read as a number, a failed read of the changed rows: the
        // full re-read below decides.
    }
    dataSet.DisableControls();
    try {
        dataSet.Open();
        const qint64 id = CurrentId(dataSet);
        dataSet.Close();
        // Taken before the rows are read: a change landing during the read shows in the
        // next stamp, so the next refresh reads again.
        const std::optional<TChangeStamp> readStamp =
            dataSet.IsQuery() ? std::nullopt : dataSet.Connection().ChangeStamp();
        dataSet.Open();
        if (dataSet.HasField(QStringLiteral("id")))
            dataSet.Locate(QStringLiteral("id"), id);
        dataSet.SetRefreshStamp(readStamp);
    } catch (...) {
        try {
            dataSet.Close();
        } catch (...) {
        }
    }
    dataSet.EnableControls();
}
