/*
 * Reads the bridge database's transaction report (tOrderNumber) and the limits' refusals table to
 * find the strategy orders a run handles and to count what became of their accounts. LearnDatabase
 * checks, once per connection session, which optional columns and tables exist, and each statement
 * is built to match. NewSignals keeps the last report and refusal ids it has seen and the packed
 * keys it has already returned, so each signal comes once. Aggregate and Accounts read only the
 * ids asked for, and ReadAlertSummaries looks the same ids up in the alert database.
 */
#include "data/SignalRows.h"

#include "data/Connection.h"
#include "data/HopColumns.h"
#include "data/Query.h"
#include "data/RiskLimitsData.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <QSet>
#include <QStringList>

namespace {

// A refusal row's alert_table is matched against FilledOrders to set its filled flag, and a key's
// flag picks one of these two names for a lookup.
const QString kFilledTable = QStringLiteral("FilledOrders");
const QString kActiveTable = QStringLiteral("ActiveOrders");

// The named columns of every row the statement gives: straight from SQLite where it can,
// else through the data set.
QVector<QVector<QVariant>> Rows(TQuery& query, const QStringList& columns)
{
    QVector<QVector<QVariant>> rows;
    // When ReadColumns fills the rows itself, the data set is never opened; in the fallback each
    // row's values follow the order of the columns.
    if (query.ReadColumns(columns, &rows))
        return rows;
    query.Open();
    for (query.First(); !query.Eof(); query.Next()) {
        QVector<QVariant> row;
        row.reserve(columns.size());
        for (const QString& column : columns)
            row << query.FieldByName(column).Value();
        rows << row;
    }
    query.Close();
    return rows;
}

std::optional<qint64> OptionalLong(const QVariant& value)
{
    // NULL and an invalid variant both give none, so a MIN or MAX over no values is told apart
    // from 0.
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return value.toLongLong();
}

int Count(const QVariant& value)
{
    // A NULL count reads as 0.
    return value.isNull() ? 0 : value.toInt();
}

// ":k0, :k1, ..." for the ids, bound on the statement under those names.
QString BindIds(TQuery& query, const QList<qint64>& ids)
{
    // Each id gets a parameter named by its position, e.g. three ids give ":k0, :k1, :k2". The
    // returned text can stand in more than one IN list of the same statement.
    QStringList names;
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString name = QStringLiteral("k%1").arg(i);
        names << QLatin1Char(':') + name;
        query.SetParam(name, ids[i]);
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

void TSignalReport::LearnDatabase()
{
    // The schema is read again only when the connection's session number changes; otherwise the
    // cached flags stand.
    if (FSession == FBridge.Session())
        return;
    const QSqlDatabase database = FBridge.Database();
    const QSqlRecord report = database.record(QStringLiteral("tOrderNumber"));
    FHops = true;
    // The hop flag holds only when the report has every one of the hop columns.
    for (const QString& column : HopColumns())
        FHops = FHops && report.contains(column);
    // An empty record means the refusals table does not exist.
    FRefusals = !database.record(RiskRefusalsTable()).isEmpty();
    FSession = FBridge.Session();
}

bool TSignalReport::HasHopColumns()
{
    LearnDatabase();
    return FHops;
}

bool TSignalReport::HasRefusals()
{
    LearnDatabase();
    return FRefusals;
}

QList<TSignalKey> TSignalReport::NewSignals()
{
    LearnDatabase();
    // The refusals' table is made with the first refusal: it may appear during the run.
    if (!FRefusals)
        FRefusals = !FBridge.Database().record(RiskRefusalsTable()).isEmpty();
    QList<TSignalKey> found;
    // A signal is found once: its later rows (results, withdrawals) are no new signal.
    auto take = [&](qint64 idOrder, bool filled) {
        const TSignalKey key{idOrder, filled};
        if (!FKnown.contains(key.Packed())) {
            FKnown.insert(key.Packed());
            found << key;
        }
    };
    TQuery query(FBridge);
    // The first call records the highest report and refusal ids, so later calls read only the rows
    // past them; on an empty table MAX gives NULL, read as 0.
    if (!FStarted) {
        // The rows there now are earlier runs': their signals count while still waiting.
        query.Add(QStringLiteral("SELECT MAX(id) AS last_id FROM tOrderNumber"));
        FLastReportId = OptionalLong(Rows(query, {QStringLiteral("last_id")}).value(0).value(0)).value_or(0);
        query.Clear();
        if (FRefusals) {
            query.Add(QStringLiteral("SELECT MAX(id) AS last_id FROM ") + RiskRefusalsTable());
            FLastRefusalId = OptionalLong(Rows(query, {QStringLiteral("last_id")}).value(0).value(0)).value_or(0);
            query.Clear();
        }
        // A status of NULL (no answer yet) or below 2 counts as still waiting; each waiting signal
        // comes once, ordered by the id of its first row.
        query.Add(QStringLiteral("SELECT id_order, filled, MIN(id) AS first_id FROM tOrderNumber"));
        query.Add(QStringLiteral("WHERE (status IS NULL OR status < 2) AND id <= :last_id"));
        query.Add(QStringLiteral("GROUP BY id_order, filled ORDER BY first_id"));
        query.SetParam(QStringLiteral("last_id"), FLastReportId);
        for (const auto& row : Rows(query, {QStringLiteral("id_order"), QStringLiteral("filled"), QStringLiteral("first_id")}))
            take(row[0].toLongLong(), row[1].toBool());
        FStarted = true;
        return found;
    }
    // The new rows by their id alone, in the order they were booked: a grouping here would
    // walk the report's index by order from its start.
    query.Add(QStringLiteral("SELECT id, id_order, filled FROM tOrderNumber"));
    query.Add(QStringLiteral("WHERE id > :last_id ORDER BY id"));
    query.SetParam(QStringLiteral("last_id"), FLastReportId);
    for (const auto& row : Rows(query, {QStringLiteral("id"), QStringLiteral("id_order"), QStringLiteral("filled")})) {
        // The last id advances over every row, rows of known signals included, so the next call
        // starts after them.
        FLastReportId = std::max(FLastReportId, row[0].toLongLong());
        take(row[1].toLongLong(), row[2].toBool());
    }
    if (FRefusals) {
        TQuery refusals(FBridge);
        refusals.Add(QStringLiteral("SELECT id, id_order, alert_table FROM ") + RiskRefusalsTable());
        refusals.Add(QStringLiteral("WHERE id > :last_id ORDER BY id"));
        refusals.SetParam(QStringLiteral("last_id"), FLastRefusalId);
        for (const auto& row : Rows(refusals, {QStringLiteral("id"), QStringLiteral("id_order"),
                                               QStringLiteral("alert_table")})) {
            FLastRefusalId = std::max(FLastRefusalId, row[0].toLongLong());
            // The table name is compared with FilledOrders ignoring case; any other name counts as
            // ActiveOrders.
            take(row[1].toLongLong(), row[2].toString().compare(kFilledTable, Qt::CaseInsensitive) == 0);
        }
    }
    return found;
}

QList<TSignalRow> TSignalReport::Aggregate(const QList<TSignalKey>& keys)
{
    // An empty key list returns at once, so the IN list is never empty.
    if (keys.isEmpty())
        return {};
    LearnDatabase();
    QList<qint64> ids;
    QSet<qint64> asked;
    // The statement filters by order id alone, so each id is bound once even when both of its
    // tables are asked for; the packed keys record which pairs were wanted.
    for (const TSignalKey& key : keys) {
        asked.insert(key.Packed());
        if (!ids.contains(key.IdOrder))
            ids << key.IdOrder;
    }
    TQuery query(FBridge);
    const QString in = BindIds(query, ids);
    // Without the hop columns the four times are selected as NULL, which keeps the subquery's
    // shape, so every hop time comes out as none.
    const QString hops = FHops ? QStringLiteral("r.seen_ms, r.written_ms, r.accepted_ms, r.done_ms")
                               : QStringLiteral("NULL AS seen_ms, NULL AS written_ms, NULL AS accepted_ms, NULL AS done_ms");
    // Every transaction of the signals, the first of each account marked as its new order;
    // the refusals join as accounts without a transaction. One GROUP BY counts them all.
    query.Add(QStringLiteral("SELECT u.id_order, u.filled, COUNT(DISTINCT u.code) AS accounts,"));
    query.Add(QStringLiteral(" COUNT(DISTINCT CASE WHEN u.placing = 1 THEN u.code END) AS sent,"));
    // Statuses 0, 1 and 3 count as accepted, 3 alone as executed, and 2 or any status above it
    // except 3 as rejected. Distinct client codes are counted, so an account with several new
    // orders counts once.
    query.Add(QStringLiteral(" COUNT(DISTINCT CASE WHEN u.placing = 1 AND u.status IN (0, 1, 3) THEN u.code END)"
                             " AS accepted,"));
    query.Add(QStringLiteral(" COUNT(DISTINCT CASE WHEN u.placing = 1 AND u.status = 3 THEN u.code END) AS executed,"));
    query.Add(QStringLiteral(" COUNT(DISTINCT CASE WHEN u.placing = 1 AND u.status >= 2 AND u.status <> 3"
                             " THEN u.code END) AS rejected,"));
    query.Add(QStringLiteral(" COUNT(DISTINCT CASE WHEN u.refused = 1 THEN u.code END) AS refused,"));
    query.Add(QStringLiteral(" COUNT(DISTINCT CASE WHEN u.placing = 0 AND u.refused = 0 AND u.status = 3"
                             " THEN u.code END) AS withdrawn,"));
    // Waiting counts rows, not accounts: a client with an unanswered new order and an unanswered
    // withdrawal adds 2. Refusal rows carry refused = 1 and never wait.
    query.Add(QStringLiteral(" SUM(CASE WHEN u.refused = 0 AND (u.status IS NULL OR u.status < 2) THEN 1 ELSE 0 END)"
                             " AS waiting,"));
    query.Add(QStringLiteral(" MIN(u.seen_ms) AS seen_ms,"));
    // MAX skips NULL differences, so each hop is the slowest among the new orders that have both
    // of its times; a withdrawal's times do not count.
    query.Add(QStringLiteral(" MAX(CASE WHEN u.placing = 1 THEN u.written_ms - u.seen_ms END) AS hop_write,"));
    query.Add(QStringLiteral(" MAX(CASE WHEN u.placing = 1 THEN u.accepted_ms - u.written_ms END) AS hop_accept,"));
    query.Add(QStringLiteral(" MAX(CASE WHEN u.placing = 1 THEN u.done_ms - u.accepted_ms END) AS hop_done"));
    // An example of the placing flag: a client's rows with trans_id 10 and number 555, then
    // trans_id 12 with number 555, make 12 a withdrawal. Row 12 with number 0 or NULL is also a
    // withdrawal, because row 10 exists. A client's first row always places.
    query.Add(QStringLiteral("FROM (SELECT r.id_order, r.filled, r.code, r.status,"));
    // A withdrawal names the order it withdraws: an account's row is one when an earlier row
    // of the account carries its exchange number, or, before its answer, when any does.
    query.Add(QStringLiteral("  CASE WHEN EXISTS (SELECT 1 FROM tOrderNumber f"
                             " WHERE f.id_order = r.id_order AND f.filled = r.filled AND f.code = r.code"
                             " AND f.trans_id < r.trans_id"
                             " AND (r.order_number IS NULL OR r.order_number = 0 OR f.order_number = r.order_number))"
                             " THEN 0 ELSE 1 END AS placing,"));
    query.Add(QStringLiteral("  0 AS refused, ") + hops);
    query.Add(QStringLiteral(" FROM tOrderNumber r WHERE r.id_order IN (") + in + QStringLiteral(")"));
    if (FRefusals) {
        query.Add(QStringLiteral(" UNION ALL"));
        // The refusal branch lists its columns in the transaction branch's order: id_order,
        // filled, code, status NULL, placing 0, refused 1, then four NULL times. UNION ALL matches
        // columns by position, so both lists must change together.
        query.Add(QStringLiteral(" SELECT x.id_order, CASE WHEN x.alert_table = :filled_table THEN 1 ELSE 0 END,"
                                 " x.code, NULL, 0, 1, NULL, NULL, NULL, NULL"));
        query.Add(QStringLiteral(" FROM ") + RiskRefusalsTable() + QStringLiteral(" x WHERE x.id_order IN (") + in
                  + QStringLiteral(")"));
        query.SetParam(QStringLiteral("filled_table"), kFilledTable);
    }
    query.Add(QStringLiteral(") u"));
    // Each (id_order, filled) pair that has any row gives one result row; a pair with no
    // transaction and no refusal gives none.
    query.Add(QStringLiteral("GROUP BY u.id_order, u.filled"));
    const QStringList columns = {
        QStringLiteral("id_order"), QStringLiteral("filled"),    QStringLiteral("accounts"),
        QStringLiteral("sent"),     QStringLiteral("accepted"),  QStringLiteral("executed"),
        QStringLiteral("rejected"), QStringLiteral("refused"),   QStringLiteral("withdrawn"),
        QStringLiteral("waiting"),  QStringLiteral("seen_ms"),   QStringLiteral("hop_write"),
        QStringLiteral("hop_accept"), QStringLiteral("hop_done")};
    QList<TSignalRow> rows;
    for (const auto& values : Rows(query, columns)) {
        TSignalRow row;
        row.Key = {values[0].toLongLong(), values[1].toBool()};
        if (!asked.contains(row.Key.Packed()))
            continue; // the other table's order of the same id
        TSignalCounts& counts = row.Counts;
        counts.Accounts = Count(values[2]);
        counts.Sent = Count(values[3]);
        counts.Accepted = Count(values[4]);
        counts.Executed = Count(values[5]);
        counts.Rejected = Count(values[6]);
        counts.Refused = Count(values[7]);
        counts.Withdrawn = Count(values[8]);
        counts.Waiting = Count(values[9]);
        row.SeenMs = OptionalLong(values[10]);
        row.SlowestWriteMs = OptionalLong(values[11]);
        row.SlowestAcceptMs = OptionalLong(values[12]);
        row.SlowestDoneMs = OptionalLong(values[13]);
        rows << row;
    }
    return rows;
}

QList<TSignalAccountRow> TSignalReport::Accounts(const TSignalKey& key)
{
    LearnDatabase();
    QList<TSignalAccountRow> accounts;
    TQuery query(FBridge);
    QStringList columns = {QStringLiteral("trans_id"), QStringLiteral("code"), QStringLiteral("status"),
                           QStringLiteral("order_number"), QStringLiteral("trans_name"), QStringLiteral("description")};
    if (FHops)
        columns << HopColumns();
    query.Add(QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM tOrderNumber"));
    query.Add(QStringLiteral("WHERE id_order = :id_order AND filled = :filled"));
    query.Add(QStringLiteral("ORDER BY code, trans_id"));
    query.SetParam(QStringLiteral("id_order"), key.IdOrder);
    query.SetParam(QStringLiteral("filled"), key.Filled);
    qsizetype accountStart = 0; // the first row of the client being read
    for (const auto& values : Rows(query, columns)) {
        TSignalAccountRow row;
        row.TransId = values[0].toInt();
        row.Code = values[1].toString();
        if (!values[2].isNull())
            row.Status = values[2].toInt();
        // A NULL order number reads as 0, which the withdrawal test below treats as not yet
        // answered.
        row.OrderNumber = values[3].toLongLong();
        // The rows come by client, oldest first. A later row of the client withdraws an
        // earlier one: the one with its exchange number, or any before its answer.
        if (accounts.isEmpty() || accounts.last().Code.compare(row.Code, Qt::CaseInsensitive) != 0)
            accountStart = accounts.size();
        // The scan covers only this client's earlier rows. For example, one client's rows 5
        // (number 700), 8 (700) and 9 (0) make 8 and 9 withdrawals, while 5, the first, stays a
        // new order.
        for (qsizetype i = accountStart; i < accounts.size() && !row.Withdrawal; ++i)
            row.Withdrawal = row.OrderNumber == 0 || accounts[i].OrderNumber == row.OrderNumber;
        row.TransName = values[4].toString();
        row.Description = values[5].toString();
        if (FHops) {
            // Indexes 6 to 9 are the hop columns appended after the six fixed ones, read as seen,
            // written, accepted and done.
            row.SeenMs = OptionalLong(values[6]);
            row.WrittenMs = OptionalLong(values[7]);
            row.AcceptedMs = OptionalLong(values[8]);
            row.DoneMs = OptionalLong(values[9]);
        }
        accounts << row;
    }
    if (FRefusals) {
        TQuery refusals(FBridge);
        refusals.Add(QStringLiteral("SELECT code, rule FROM ") + RiskRefusalsTable());
        refusals.Add(QStringLiteral("WHERE id_order = :id_order AND alert_table = :alert_table ORDER BY id"));
        refusals.SetParam(QStringLiteral("id_order"), key.IdOrder);
        // The refusals table stores the alert table's name rather than a flag, so the key's flag
        // picks the name to match.
        refusals.SetParam(QStringLiteral("alert_table"), key.Filled ? kFilledTable : kActiveTable);
        for (const auto& values : Rows(refusals, {QStringLiteral("code"), QStringLiteral("rule")})) {
            TSignalAccountRow row;
            row.Code = values[0].toString();
            row.Refusal = values[1].toString();
            // Refusals follow all the transactions and keep TransId 0.
            accounts << row;
        }
    }
    return accounts;
}

QHash<qint64, TAlertSummary> ReadAlertSummaries(TConnection& alerts, bool filled, const QList<qint64>& ids)
{
    QHash<qint64, TAlertSummary> summaries;
    if (ids.isEmpty())
        return summaries;
    TQuery query(alerts);
    const QString in = BindIds(query, ids);
    // The brackets quote the column names Order and Time Placed; the filled flag chooses which
    // table is read.
    query.Add(QStringLiteral("SELECT ID, Symbol, [Order], [Time Placed] FROM ") + (filled ? kFilledTable : kActiveTable));
    query.Add(QStringLiteral("WHERE ID IN (") + in + QStringLiteral(")"));
    for (const auto& values : Rows(query, {QStringLiteral("ID"), QStringLiteral("Symbol"), QStringLiteral("Order"),
                                           QStringLiteral("Time Placed")})) {
        // operator[] creates the entry when an ID is first seen; a repeated ID overwrites it with
        // the later row.
        TAlertSummary& summary = summaries[values[0].toLongLong()];
        summary.Symbol = values[1].toString();
        summary.Wording = values[2].toString();
        summary.Placed = values[3].toDateTime();
    }
    return summaries;
}
