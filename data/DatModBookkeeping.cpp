/*
 * Each method here first asks BookkeepingTableKept whether its table can be used, and does nothing
 * or returns an empty result when it cannot, so callers need no check of their own. That answer is
 * cached per connection session, so after a reconnect the table is tested again and, on SQLite,
 * created again. Every statement is rebuilt on the shared FqQuikData after ScratchStatement, so
 * one method's statement is read and closed before the next is built. Writes run an update first
 * and insert only when nothing was there to update.
 */
#include "data/DatMod.h"

#include "data/Batch.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <algorithm>
#include <limits>

// The bridge's own bookkeeping tables: the highest transaction number issued, the
// dispatches under way, the last handled id of each alert table. On a SQLite file a table
// missing is made; through ODBC each is used where it exists.

bool TDatMod::BookkeepingTableKept(TBookkeepingTable& table)
{
    // The table is tested once per connection session. Later calls in the same session return the
    // cached Kept, including a create that failed, until the session value changes.
    const quint64 session = FconQuikData.Session();
    if (table.Session == session)
        return table.Kept;
    const QSqlDatabase database = FconQuikData.Database();
    // Names are compared ignoring case, so a table listed in other letter case still counts as
    // present.
    table.Kept = database.tables(QSql::Tables).contains(table.Name, Qt::CaseInsensitive);
    // Only a SQLite file gets a missing table made from its Columns text. On any other engine Kept
    // stays false, and the table's methods do nothing for the rest of the session.
    if (!table.Kept && FconQuikData.Engine() == TConnection::TEngine::Sqlite) {
        QSqlQuery create(database);
        table.Kept = create.exec(QStringLiteral("CREATE TABLE ") + table.Name + QLatin1Char(' ') + table.Columns);
    }
    table.Session = session;
    return table.Kept;
}

bool TDatMod::TransIdKept()
{
    return BookkeepingTableKept(FTransIdTable);
}

std::optional<qint64> TDatMod::MaxOfColumn(const QString& table, const QString& column)
{
    ScratchStatement();
    FqQuikData.Add(QStringLiteral("SELECT MAX(") + column + QStringLiteral(") AS Highest"));
    FqQuikData.Add(QStringLiteral("FROM ") + table);
    FqQuikData.Open();
    const TField highest = FqQuikData.FieldByName(QStringLiteral("Highest"));
    // MAX over an empty table gives one row holding NULL, not an empty set. Both cases become
    // nullopt, so a caller can tell "no number" from 0.
    const std::optional<qint64> result =
        FqQuikData.IsEmpty() || highest.IsNull() ? std::nullopt : std::optional<qint64>(highest.AsLargeInt());
    FqQuikData.Close();
    return result;
}

int TDatMod::HighestTransId()
{
    // The greater of the report's highest trans_id and the kept one, with a missing value counting
    // as -1. Example: report 120 and kept 150 give 150; both tables empty gives -1.
    qint64 highest = MaxOfColumn(QStringLiteral("tOrderNumber"), QStringLiteral("trans_id")).value_or(-1);
    if (TransIdKept())
        highest = std::max(highest, MaxOfColumn(FTransIdTable.Name, QStringLiteral("trans_id")).value_or(-1));
    // The value is clamped to [-1, INT32_MAX] before it is narrowed to int, so a stored 3000000000
    // gives 2147483647 instead of a wrapped number.
    return int(std::clamp<qint64>(highest, -1, std::numeric_limits<qint32>::max()));
}

void TDatMod::KeepHighestTransId(int transId)
{
    if (!TransIdKept())
        return;
    ScratchStatement();
    FqQuikData.Add(QStringLiteral("UPDATE ") + FTransIdTable.Name);
    FqQuikData.Add(QStringLiteral("SET trans_id = :trans_id"));
    // The update only raises the number. With 150 kept, a call with 140 touches no row, and a call
    // with 160 sets the row to 160. A NULL trans_id is always overwritten.
    FqQuikData.Add(QStringLiteral("WHERE trans_id IS NULL OR trans_id < :lower_than"));
    FqQuikData.SetParam(QStringLiteral("trans_id"), transId);
    FqQuikData.SetParam(QStringLiteral("lower_than"), transId);
    if (FqQuikData.ExecSQL() > 0)
        return;
    // No row was raised: either the number kept is not lower, or the table has no row
    // yet (just made, or emptied by hand).
    if (MaxOfColumn(FTransIdTable.Name, QStringLiteral("trans_id")))
        return;
    // This point is reached only when the table holds no non-null trans_id. A row holding NULL
    // would already have been set by the update, so this inserts the first row.
    ScratchStatement();
    FqQuikData.Add(QStringLiteral("INSERT INTO ") + FTransIdTable.Name + QStringLiteral(" (trans_id)"));
    FqQuikData.Add(QStringLiteral("VALUES (:trans_id)"));
    FqQuikData.SetParam(QStringLiteral("trans_id"), transId);
    FqQuikData.ExecSQL();
}

bool TDatMod::PendingDispatchKept()
{
    return BookkeepingTableKept(FPendingTable);
}

void TDatMod::RecordPendingDispatch(qint64 orderId, bool filled, bool kill, const QStringList& codes)
{
    // An empty code list records nothing, and neither does a session without the table.
    // ClearPendingDispatch and TakePendingDispatches then find no row for this dispatch.
    if (codes.isEmpty() || !PendingDispatchKept())
        return;
    // One transaction: the whole intent is on disk before the first line is booked.
    TBatch record(FconQuikData);
    ScratchStatement();
    FqQuikData.Add(QStringLiteral("INSERT INTO ") + FPendingTable.Name + QStringLiteral(" (id_order, filled, kill, code)"));
    FqQuikData.Add(QStringLiteral("VALUES (:id_order, :filled, :kill, :code)"));
    // A SQLite text has no length limit: one row names every account, as the report
    // names them, and a dispatch to a thousand accounts writes and clears one row, not a
    // thousand. A table through ODBC keeps the width its maker gave the column: a row
    // per account.
    const QStringList rows = FconQuikData.Engine() == TConnection::TEngine::Sqlite
        ? QStringList{codes.join(TPendingDispatch::CodeSeparator())}
        : codes;
    // Each pass rebinds all four parameters on the same insert, and on SQLite the loop runs once.
    // Example: codes {A, B, C} give one row of the three joined by CodeSeparator on SQLite, and
    // three rows through ODBC.
    for (const QString& code : rows) {
        FqQuikData.SetParam(QStringLiteral("id_order"), orderId);
        // The flags are stored as 1 or 0, the same values ClearPendingDispatch matches against.
        FqQuikData.SetParam(QStringLiteral("filled"), filled ? 1 : 0);
        FqQuikData.SetParam(QStringLiteral("kill"), kill ? 1 : 0);
        FqQuikData.SetParam(QStringLiteral("code"), code);
        FqQuikData.ExecSQL();
    }
    record.Commit();
}

void TDatMod::ClearPendingDispatch(qint64 orderId, bool filled, bool kill)
{
    if (!PendingDispatchKept())
        return;
    ScratchStatement();
    FqQuikData.Add(QStringLiteral("DELETE FROM ") + FPendingTable.Name);
    // Every row of the dispatch goes at once, whether it was written as one joined row or as one
    // row per account.
    FqQuikData.Add(QStringLiteral("WHERE id_order = :id_order AND filled = :filled AND kill = :kill"));
    FqQuikData.SetParam(QStringLiteral("id_order"), orderId);
    FqQuikData.SetParam(QStringLiteral("filled"), filled ? 1 : 0);
    FqQuikData.SetParam(QStringLiteral("kill"), kill ? 1 : 0);
    FqQuikData.ExecSQL();
}

// All rows are read and the cursor is closed before the delete. The delete then clears the whole
// table, not only the rows that were read. On SQLite a row's Code is the joined text as it was
// written, and it is not split here.
QList<TPendingDispatch> TDatMod::TakePendingDispatches()
{
    QList<TPendingDispatch> pending;
    if (!PendingDispatchKept())
        return pending;
    ScratchStatement();
    FqQuikData.Add(QStringLiteral("SELECT id_order, filled, kill, code FROM ") + FPendingTable.Name);
    FqQuikData.Open();
    for (FqQuikData.First(); !FqQuikData.Eof(); FqQuikData.Next()) {
        TPendingDispatch row;
        row.IdOrder = FqQuikData.FieldByName(QStringLiteral("id_order")).AsLargeInt();
        row.Filled = FqQuikData.FieldByName(QStringLiteral("filled")).AsInteger() != 0;
        row.Kill = FqQuikData.FieldByName(QStringLiteral("kill")).AsInteger() != 0;
        row.Code = FqQuikData.FieldByName(QStringLiteral("code")).AsString();
        pending << row;
    }
    FqQuikData.Close();
    // The delete runs only when something was read, so an empty table causes no write.
    if (!pending.isEmpty()) {
        ScratchStatement();
        FqQuikData.Add(QStringLiteral("DELETE FROM ") + FPendingTable.Name);
        FqQuikData.ExecSQL();
    }
    return pending;
}

std::optional<qint64> TDatMod::KeptLastId(const QString& alertTable)
{
    // A missing table gives nullopt, the same answer as an alert table never recorded or a NULL
    // last_id.
    if (!BookkeepingTableKept(FLastHandledTable))
        return std::nullopt;
    ScratchStatement();
    FqQuikData.Add(QStringLiteral("SELECT last_id FROM ") + FLastHandledTable.Name);
    FqQuikData.Add(QStringLiteral("WHERE alert_table = :alert_table"));
    FqQuikData.SetParam(QStringLiteral("alert_table"), alertTable);
    FqQuikData.Open();
    std::optional<qint64> kept;
    if (!FqQuikData.IsEmpty()) {
        FqQuikData.First();
        const TField id = FqQuikData.FieldByName(QStringLiteral("last_id"));
        if (!id.IsNull())
            kept = id.AsLargeInt();
    }
    FqQuikData.Close();
    return kept;
}

void TDatMod::KeepLastId(const QString& alertTable, qint64 id)
{
    if (!BookkeepingTableKept(FLastHandledTable))
        return;
    ScratchStatement();
    // Unlike KeepHighestTransId, this update overwrites without any test, so a lower id replaces a
    // higher one.
    FqQuikData.Add(QStringLiteral("UPDATE ") + FLastHandledTable.Name);
    FqQuikData.Add(QStringLiteral("SET last_id = :last_id"));
    FqQuikData.Add(QStringLiteral("WHERE alert_table = :alert_table"));
    FqQuikData.SetParam(QStringLiteral("last_id"), id);
    FqQuikData.SetParam(QStringLiteral("alert_table"), alertTable);
    if (FqQuikData.ExecSQL() > 0)
        return;
    // The insert runs only when the update touched no row, which happens the first time an alert
    // table is kept.
    ScratchStatement();
    FqQuikData.Add(QStringLiteral("INSERT INTO ") + FLastHandledTable.Name + QStringLiteral(" (alert_table, last_id)"));
    FqQuikData.Add(QStringLiteral("VALUES (:alert_table, :last_id)"));
    FqQuikData.SetParam(QStringLiteral("alert_table"), alertTable);
    FqQuikData.SetParam(QStringLiteral("last_id"), id);
    FqQuikData.ExecSQL();
}
