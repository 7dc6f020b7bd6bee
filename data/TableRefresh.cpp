#include "data/Table.h"

#include "data/ChangeJournal.h"
#include "data/TableSql.h"

#include <QSet>
#include <algorithm>
#include <iterator>
#include <limits>

// Keeping a table's rows in step with the database: only the rows changed since the last
// read are read again and put in place, the views told of each.

void TTable::TakeJournalPosition(const std::optional<qint64>& position)
{
    FJournalPosition.reset();
    if (!position || !JournalOrder())
        return;
    // Changed rows are put in their place by id: the ids must be whole numbers, ascending.
    // Ids read alone were checked so as they were read.
    if (!Lazy()) {
        const int idColumn = FieldIndex(QStringLiteral("id"));
        qint64 previous = 0;
        for (int row = 0; row < RecordCount(); ++row) {
            bool ok = false;
            const qint64 id = RowValues(row)[idColumn].toLongLong(&ok);
            if (!ok || (row > 0 && id <= previous))
                return;
            previous = id;
        }
    }
    FJournalPosition = position;
}

void TTable::ApplyRows(const QList<qint64>& ids, const QHash<qint64, QVector<QVariant>>& rows)
{
    std::vector<qint64> appended; // new rows after every row, told to the views at once
    // Rows gone one after the other (a table emptied by another program) are removed at
    // once: each removal lays the grids out again. The run's rows stay in place until it
    // is flushed.
    int removedFirst = -1;
    int removedCount = 0;
    auto flush = [&] {
        if (removedCount > 0)
            RowsRemoved(removedFirst, removedFirst + removedCount - 1);
        removedCount = 0;
        if (!appended.empty())
            RowIdsInserted(RecordCount(), appended);
        appended.clear();
    };
    for (const qint64 id : ids) {
        bool found = false;
        int position = IdPosition(id, &found);
        const auto row = rows.constFind(id);
        const bool removed = row == rows.cend() && found;
        if (removed && removedCount > 0 && position == removedFirst + removedCount) {
            ++removedCount;
            continue;
        }
        if (removedCount > 0) {
            // Another kind of change, or a gap: the run goes first, and places move.
            flush();
            position = IdPosition(id, &found);
        }
        if (row != rows.cend() && found) {
            PutRow(position, *row);
            RowsChanged(position, position);
        } else if (row != rows.cend()) {
            if (Lazy() && position == RecordCount()) {
                appended.push_back(id);
                continue;
            }
            flush();
            if (Lazy())
                RowIdsInserted(position, {id});
            else
                RowInserted(position, *row);
        } else if (found) {
            flush();
            removedFirst = position;
            removedCount = 1;
        }
    }
    flush();
}

void TTable::PlaceCurrent(bool hadCurrent, qint64 id)
{
    bool found = false;
    const int current = hadCurrent ? IdPosition(id, &found) : -1;
    if (found) {
        SetRecNo(current);
    } else {
        // As after a re-read that does not find the remembered id: the first row. The views
        // hear of it even where its number is the old one's, for it is another row now.
        ReplaceCurrent(IsEmpty() ? -1 : 0);
        First();
    }
}

bool TTable::RefreshChangedRows(bool databaseChanged)
{
    if (State() != TState::Browse || FReadInFull)
        return false;
    // Rows are put in place by their columns as first read: a table whose columns changed
    // is read in full, rows changed or not (no page of it would read any more).
    if (databaseChanged && ReadFieldNames() != FieldNames())
        return false;
    if (!FJournalPosition || !JournalOrder())
        return Lazy() && RefreshWithoutJournal(databaseChanged);
    const std::optional<TJournalChanges> changes = JournalChangesSince(Connection(), FTableName, *FJournalPosition);
    if (!changes)
        return false;
    // Every changed row is read before any is put in place: a failure leaves the rows as
    // they were, for the full re-read that follows.
    const std::optional<QHash<qint64, QVector<QVariant>>> rows = ReadRows(changes->Ids);
    if (!rows)
        return false; // the table itself changed: read it in full
    const bool hadCurrent = RecNo() >= 0;
    const qint64 currentId = hadCurrent ? RowId(RecNo()) : 0;
    ApplyRows(changes->Ids, *rows);
    FJournalPosition = changes->Position;
    PlaceCurrent(hadCurrent, currentId);
    return true;
}

bool TTable::RefreshWithoutJournal(bool databaseChanged)
{
    // A change may lie anywhere: a whole round of slices from here on.
    if (databaseChanged || FSlicesLeft == 0)
        FSlicesLeft = RecordCount() / SweepRows + 1;
    const bool hadCurrent = RecNo() >= 0;
    const qint64 currentId = hadCurrent ? RowId(RecNo()) : 0;
    if (InIdOrder()) {
        const std::vector<qint64>& ids = LazyRows()->Ids();
        const std::vector<qint64> added =
            ReadIdsAbove(ids.empty() ? std::numeric_limits<int>::min() : ids.back());
        RowIdsInserted(RecordCount(), added);
    } else {
        const std::optional<std::vector<qint64>> ids = ReadIds(FieldNames());
        if (!ids || *ids != LazyRows()->Ids())
            return false; // rows added, gone or moved in the order shown: read again
    }
    if (!RereadHeldRows())
        return false;
    if (InIdOrder())
        SweepIds();
    FSlicesLeft = InIdOrder() ? FSlicesLeft - 1 : 0;
    PlaceCurrent(hadCurrent, currentId);
    return true;
}

bool TTable::RereadHeldRows()
{
    QList<qint64> held;
    for (const QList<qint64>& page : LazyRows()->HeldPages())
        held += page;
    if (held.isEmpty())
        return true;
    const std::optional<QHash<qint64, QVector<QVariant>>> rows = ReadRows(held);
    if (!rows)
        return false;
    if (InIdOrder()) {
        std::sort(held.begin(), held.end());
        // Only what differs is told to the views: a tick that changes nothing repaints nothing.
        QList<qint64> changed;
        for (const qint64 id : held) {
            const QVector<QVariant>* before = LazyRows()->Held(id);
            const auto now = rows->constFind(id);
            if (now == rows->cend() || !before || *before != *now)
                changed << id;
        }
        ApplyRows(changed, *rows);
        return true;
    }
    // In another order the ids were just found the same: no row went, rows may have changed.
    const QSet<qint64> wanted(held.cbegin(), held.cend());
    const std::vector<qint64>& ids = LazyRows()->Ids();
    for (int row = 0; row < int(ids.size()); ++row) {
        if (!wanted.contains(ids[size_t(row)]))
            continue;
        const QVector<QVariant>* before = LazyRows()->Held(ids[size_t(row)]);
        const auto now = rows->constFind(ids[size_t(row)]);
        if (now != rows->cend() && before && *before != *now) {
            PutRow(row, *now);
            RowsChanged(row, row);
        }
    }
    return true;
}

void TTable::SweepIds()
{
    const std::vector<qint64>& ids = LazyRows()->Ids();
    const int count = int(ids.size());
    if (count == 0)
        return;
    if (FSweep >= count)
        FSweep = 0;
    const int last = std::min(FSweep + SweepRows, count) - 1;
    // The first slice starts below the first id: rows added before it are found too.
    const qint64 low = FSweep == 0 ? std::min<qint64>(ids.front(), std::numeric_limits<int>::min()) : ids[size_t(FSweep)];
    const qint64 high = ids[size_t(last)];
    const std::vector<qint64> found = ReadIdsBetween(low, high);
    const std::vector<qint64> known(ids.begin() + FSweep, ids.begin() + last + 1);
    QList<qint64> differing;
    std::set_symmetric_difference(known.cbegin(), known.cend(), found.cbegin(), found.cend(),
                                  std::back_inserter(differing));
    QHash<qint64, QVector<QVariant>> present; // a row found needs no values: they are read when shown
    for (const qint64 id : differing) {
        if (std::binary_search(found.cbegin(), found.cend(), id))
            present.insert(id, QVector<QVariant>(FieldCount()));
    }
    ApplyRows(differing, present);
    bool atHigh = false;
    const int next = IdPosition(high, &atHigh) + (atHigh ? 1 : 0);
    FSweep = next >= RecordCount() ? 0 : next;
}
