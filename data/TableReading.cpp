/*
 * Fetch clears the refresh state, reads the column names from an empty result, then tries to hold
 * only the ids; where there is no id column or the ids are not whole and distinct (ascending, in
 * id order), it reads every row with FetchRows. The lazy path gives LoadLazy a reader that fetches
 * rows through ReadRows, one prepared statement per page of ids. ReadIdsBetween and ReadIdsAbove
 * serve the refresh's sweep and its search for new rows. Each statement runs inside a busy scope
 * on the connection, and a driver's error becomes a TError.
 */
#include "data/Table.h"

#include "base/Error.h"
#include "data/ChangeJournal.h"
#include "data/Connection.h"
#include "data/TableSql.h"

#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

// Reading a table: its columns, its ids, its rows (all of them, or pages of them by id).

void TTable::Fetch()
{
    QSqlDatabase database = Connection().Database();
    // Where the journal stands is taken before the rows are read: a change landing during
    // the read is read again at the next refresh, never missed.
    const std::optional<qint64> journal = InIdOrder() ? JournalPosition(Connection(), FTableName) : std::nullopt;
    // A fresh read leaves nothing to read in full and restarts the sweep; with no slices left,
    // Settled() holds until a refresh next sees the database change.
    FReadInFull = false;
    FSweep = 0;
    FSlicesLeft = 0;
    const QStringList fieldNames = ReadFieldNames();
    // The full read orders by id only when a journal position was taken, so that
    // TakeJournalPosition finds the ids ascending.
    if (!FetchIds(fieldNames))
        FetchRows(fieldNames, journal.has_value());

    FPrimaryKey.clear();
    // A read-only table keeps no key, so IdIsKey() and JournalOrder() are false and
    // TakeJournalPosition drops the position: such a table never reads through the journal.
    if (!FReadOnly) {
        const QSqlIndex key = database.primaryIndex(FTableName);
        for (int i = 0; i < key.count(); ++i)
            FPrimaryKey << key.fieldName(i);
    }
    // Last, because JournalOrder() needs the key read above and the check of ascending ids needs
    // the rows just loaded.
    TakeJournalPosition(journal);
}

void TTable::FetchRows(const QStringList& fieldNames, bool inIdOrder)
{
    QString statement = QStringLiteral("SELECT * FROM ") + Bracketed(FTableName);
    // OrderBy throws TError when the sort column is missing: this is where a closed table's bad
    // sort name fails its read.
    if (!FSortColumn.isEmpty())
        statement += OrderBy(fieldNames, false);
    else if (inIdOrder)
        statement += QStringLiteral(" ORDER BY [id]"); // the rowid order SQLite reads in anyway
    TConnection::TBusyScope busy(Connection());
    QSqlQuery query(Connection().Database());
    query.setForwardOnly(true);
    if (!query.exec(statement))
        throw TError(query.lastError().text().trimmed());
    Load(query);
    query.finish();
}

QStringList TTable::ReadFieldNames()
{
    TConnection::TBusyScope busy(Connection());
    QSqlQuery query(Connection().Database());
    query.setForwardOnly(true);
    // No row matches, yet the record still carries every column's name.
    if (!query.exec(QStringLiteral("SELECT * FROM ") + Bracketed(FTableName) + QStringLiteral(" WHERE 1 = 0")))
        throw TError(query.lastError().text().trimmed());
    QStringList fieldNames;
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        fieldNames << record.fieldName(i);
    query.finish();
    return fieldNames;
}

bool TTable::FetchIds(const QStringList& fieldNames)
{
    // The first column named "id" without regard to case; FIdColumn is set only once the ids have
    // been read whole.
    int idColumn = -1;
    for (int i = 0; i < fieldNames.size() && idColumn < 0; ++i) {
        if (fieldNames[i].compare(QLatin1String("id"), Qt::CaseInsensitive) == 0)
            idColumn = i;
    }
    if (idColumn < 0)
        return false;
    std::optional<std::vector<qint64>> ids = ReadIds(fieldNames);
    if (!ids)
        return false;
    FIdColumn = idColumn;
    LoadLazy(fieldNames, std::move(*ids), idColumn, [this](const QList<qint64>& wanted) {
        const std::optional<QHash<qint64, QVector<QVariant>>> rows = ReadRows(wanted);
        if (!rows)
            throw TError(QStringLiteral("Столбцы таблицы %1 изменились.").arg(FTableName));
        QVector<QVector<QVariant>> result;
        result.reserve(rows->size());
        for (const QVector<QVariant>& row : *rows)
            result << row;
        return result;
    });
    return true;
}

std::optional<std::vector<qint64>> TTable::ReadIds(const QStringList& fieldNames)
{
    const bool inIdOrder = InIdOrder();
    // Returning none sends Fetch to FetchRows, whose OrderBy throws the error naming the column.
    if (!inIdOrder && !fieldNames.contains(FSortColumn, Qt::CaseInsensitive))
        return std::nullopt; // the full read reports the missing column
    const QString statement = QStringLiteral("SELECT [id] FROM ") + Bracketed(FTableName)
                              + (inIdOrder ? QStringLiteral(" ORDER BY [id]") : OrderBy(fieldNames, true));
    std::vector<qint64> ids;
    {
        TConnection::TBusyScope busy(Connection());
        QSqlQuery query(Connection().Database());
        query.setForwardOnly(true);
        if (!query.exec(statement))
            throw TError(query.lastError().text().trimmed());
        while (query.next()) {
            const std::optional<qint64> id = WholeId(query.value(0));
            // Ids 1, 2, 2 stop at the second 2, as does a null, a fraction or a text; the query is
            // finished before giving up.
            if (!id || (inIdOrder && !ids.empty() && *id <= ids.back())) {
                query.finish();
                return std::nullopt;
            }
            ids.push_back(*id);
        }
        // A loop that ended on a failed fetch throws here, instead of passing for a short list.
        CheckReadToEnd(query);
    }
    // Neighbours alone cannot show a duplicate in another order: 5, 3, 5 sorted is 3, 5, 5, where
    // adjacent_find finds the pair.
    if (!inIdOrder) {
        std::vector<qint64> sorted = ids;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
            return std::nullopt;
    }
    return ids;
}

std::optional<QHash<qint64, QVector<QVariant>>> TTable::ReadRows(const QList<qint64>& ids)
{
    // One statement for a page of ids: the ids of a short page are repeated to fill it.
    static const QString marks = [] {
        QStringList list;
        for (int i = 0; i < TLazyRows::PageRows; ++i)
            list << QStringLiteral("?");
        return list.join(QStringLiteral(", "));
    }();
    QHash<qint64, QVector<QVariant>> rows;
    TConnection::TBusyScope busy(Connection());
    QSqlQuery& query = Connection().PreparedStatement(QStringLiteral("SELECT * FROM ") + Bracketed(FTableName)
                                                + QStringLiteral(" WHERE [id] IN (") + marks + QLatin1Char(')')).Query;
    for (qsizetype first = 0; first < ids.size(); first += TLazyRows::PageRows) {
        const qsizetype count = std::min<qsizetype>(TLazyRows::PageRows, ids.size() - first);
        for (int i = 0; i < TLazyRows::PageRows; ++i)
            query.bindValue(i, IdValue(ids[first + std::min<qsizetype>(i, count - 1)]));
        RunStatement(query);
        const QSqlRecord record = query.record();
        // The columns must match those first loaded, in name and order; none is returned, and the
        // lazy reader throws or the refresh reads in full.
        bool sameColumns = record.count() == FieldCount();
        for (int i = 0; sameColumns && i < FieldCount(); ++i)
            sameColumns = record.fieldName(i) == FieldNames()[i];
        if (!sameColumns) {
            query.finish();
            return std::nullopt;
        }
        const int idColumn = FieldIndex(QStringLiteral("id"));
        while (query.next()) {
            QVector<QVariant> row(FieldCount());
            for (int i = 0; i < FieldCount(); ++i)
                row[i] = query.value(i);
            // A row whose id is not whole is left out; an id missing from the result is a row
            // gone, which ApplyRows removes.
            const std::optional<qint64> id = WholeId(row[idColumn]);
            if (id)
                rows.insert(*id, std::move(row));
        }
        CheckReadToEnd(query);
    }
    return rows;
}

std::vector<qint64> TTable::ReadIdsBetween(qint64 low, qint64 high)
{
    TConnection::TBusyScope busy(Connection());
    QSqlQuery& query = Connection().PreparedStatement(QStringLiteral("SELECT [id] FROM ") + Bracketed(FTableName)
                                                  + QStringLiteral(" WHERE [id] >= ? AND [id] <= ? ORDER BY [id]")).Query;
    query.bindValue(0, IdValue(low));
    query.bindValue(1, IdValue(high));
    return RunForIds(query);
}

std::vector<qint64> TTable::ReadIdsAbove(qint64 last)
{
    TConnection::TBusyScope busy(Connection());
    QSqlQuery& query = Connection().PreparedStatement(QStringLiteral("SELECT [id] FROM ") + Bracketed(FTableName)
                                                + QStringLiteral(" WHERE [id] > ? ORDER BY [id]")).Query;
    query.bindValue(0, IdValue(last));
    return RunForIds(query);
}
