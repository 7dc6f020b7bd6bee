#include "data/DatMod.h"

#include "data/EntryTransColumn.h"
#include "data/HopColumns.h"

#include <QSqlDatabase>
#include <QSqlRecord>

#include <utility>

// The bookings of a dispatch and of the terminal's results in the bridge database, and
// the grids' tables read again once the bookings are done.

bool TDatMod::HopColumnsKept()
{
    const quint64 session = FconQuikData.Session();
    if (FHopColumns.Session == session)
        return FHopColumns.Kept;
    const QSqlRecord report = FconQuikData.Database().record(QStringLiteral("tOrderNumber"));
    bool kept = !report.isEmpty();
    for (const QString& column : HopColumns())
        kept = kept && report.contains(column);
    FHopColumns = THopColumnsFound{session, kept};
    return kept;
}

void TDatMod::InsertOrderNumber(int transId, qint64 idOrder, bool filled, const QString& code,
                                std::optional<qint64> seenMs)
{
    // The time the alert row was read goes in with the row: no statement of its own.
    const bool withSeen = seenMs && HopColumnsKept();
    TQuery& booking = withSeen ? FqBookOrderNumberSeen : FqBookOrderNumber;
    booking.SetParam(QStringLiteral("trans_id"), transId);
    booking.SetParam(QStringLiteral("id_order"), idOrder);
    booking.SetParam(QStringLiteral("filled"), filled);
    booking.SetParam(QStringLiteral("code"), code);
    if (withSeen)
        booking.SetParam(QStringLiteral("seen_ms"), *seenMs);
    booking.ExecSQL();
    ShowBooked(FOrderNumbersBooked);
}

bool TDatMod::EntryTransKept()
{
    const quint64 session = FconQuikData.Session();
    if (FEntryTransColumn.Session == session)
        return FEntryTransColumn.Kept;
    const QSqlRecord positions = FconQuikData.Database().record(QStringLiteral("tClientOpenPositions"));
    FEntryTransColumn = THopColumnsFound{session, positions.contains(EntryTransColumn())};
    return FEntryTransColumn.Kept;
}

void TDatMod::InsertOpenPosition(const TPositionKey& key, qint32 quantity, const QString& signal,
                                 std::optional<qint32> transId)
{
    // The entry's number goes in with the row: no statement of its own.
    const bool withTrans = transId && EntryTransKept();
    TQuery& booking = withTrans ? FqBookOpenPositionTrans : FqBookOpenPosition;
    booking.SetParam(QStringLiteral("quantity"), quantity);
    booking.SetParam(QStringLiteral("symbol"), key.Symbol);
    booking.SetParam(QStringLiteral("code"), key.Code);
    booking.SetParam(QStringLiteral("system"), key.System);
    booking.SetParam(QStringLiteral("signal"), signal);
    booking.SetParam(QStringLiteral("interval"), key.Interval);
    booking.SetParam(QStringLiteral("workspace"), key.Workspace);
    booking.SetParam(QStringLiteral("position"), key.Position);
    if (withTrans)
        booking.SetParam(QStringLiteral("trans_id"), *transId);
    booking.ExecSQL();
    if (transId && !withTrans) {
        // Remembered for a withdrawal of the entry in this run; the oldest are forgotten.
        FEntriesWithoutColumn[*transId] = TBookedEntry{key, signal, quantity};
        while (FEntriesWithoutColumn.size() > EntriesRemembered)
            FEntriesWithoutColumn.erase(FEntriesWithoutColumn.begin());
    }
    ShowBooked(FPositionsBooked);
}

QList<TWithdrawnPosition> TDatMod::DeleteWithdrawnPositions(qint32 transId, const TTransactionRow& row,
                                                            qint64 orderNumber)
{
    FqWithdrawnEntry.Close();
    FqWithdrawnEntry.SQL[2] = QStringLiteral("WHERE id_order = :id_order AND filled = ")
                              + (row.Filled ? QStringLiteral("True") : QStringLiteral("False"))
                              + QStringLiteral(" AND code = :code AND order_number = :order_number");
    FqWithdrawnEntry.SetParam(QStringLiteral("id_order"), row.IdOrder);
    FqWithdrawnEntry.SetParam(QStringLiteral("code"), row.Code);
    FqWithdrawnEntry.SetParam(QStringLiteral("order_number"), orderNumber);
    FqWithdrawnEntry.Open();
    FqWithdrawnEntry.First();
    const std::optional<qint32> entry =
        FqWithdrawnEntry.Eof() ? std::nullopt : std::optional<qint32>(FqWithdrawnEntry.Field(0).AsInteger());
    FqWithdrawnEntry.Close();
    // The transaction that first got the number is the entry itself: its own execution.
    if (!entry || *entry == transId)
        return {};
    QList<TWithdrawnPosition> withdrawn = EntryTransKept() ? DeleteEntryRows(row, orderNumber, *entry)
                                                           : DeleteRememberedEntryRow(row, orderNumber, *entry);
    if (!withdrawn.isEmpty())
        ShowBooked(FPositionsBooked);
    return withdrawn;
}

QList<TWithdrawnPosition> TDatMod::DeleteEntryRows(const TTransactionRow& row, qint64 orderNumber,
                                                   qint32 entryTransId)
{
    TQuery rows(FconQuikData);
    rows.Add(QStringLiteral("SELECT symbol, [System], [Position], quantity"));
    rows.Add(QStringLiteral("FROM tClientOpenPositions"));
    rows.Add(QStringLiteral("WHERE code = :code AND trans_id = :trans_id"));
    rows.SetParam(QStringLiteral("code"), row.Code);
    rows.SetParam(QStringLiteral("trans_id"), entryTransId);
    rows.Open();
    QList<TWithdrawnPosition> withdrawn;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        withdrawn << TWithdrawnPosition{row.Code,
                                        rows.FieldByName(QStringLiteral("symbol")).AsString(),
                                        rows.FieldByName(QStringLiteral("System")).AsString(),
                                        rows.FieldByName(QStringLiteral("Position")).AsString(),
                                        rows.FieldByName(QStringLiteral("quantity")).AsInteger(),
                                        row.IdOrder,
                                        orderNumber,
                                        entryTransId};
    }
    rows.Close();
    if (withdrawn.isEmpty())
        return {};
    TQuery deletion(FconQuikData);
    deletion.Add(QStringLiteral("DELETE FROM tClientOpenPositions"));
    deletion.Add(QStringLiteral("WHERE code = :code AND trans_id = :trans_id"));
    deletion.SetParam(QStringLiteral("code"), row.Code);
    deletion.SetParam(QStringLiteral("trans_id"), entryTransId);
    deletion.ExecSQL();
    return withdrawn;
}

QList<TWithdrawnPosition> TDatMod::DeleteRememberedEntryRow(const TTransactionRow& row, qint64 orderNumber,
                                                            qint32 entryTransId)
{
    const auto remembered = FEntriesWithoutColumn.find(entryTransId);
    if (remembered == FEntriesWithoutColumn.end())
        return {}; // booked before this run, or forgotten: the operator takes it off
    // Forgotten at once: a row of the same values is another entry's, and must not go
    // when the same confirmation is read again. (Should the commit fail, the row stays
    // booked, as it would have before.)
    const TBookedEntry entry = remembered->second;
    FEntriesWithoutColumn.erase(remembered);
    // The newest row of the client with the values booked for the entry, matched as an
    // exit matches its position, and by its signal and lots as well.
    TQuery rows(FconQuikData);
    rows.Add(QStringLiteral("SELECT id"));
    rows.Add(QStringLiteral("FROM tClientOpenPositions"));
    rows.Add(QStringLiteral("WHERE code=:code and symbol=:symbol and system=:system and workspace=:workspace and "
                            "[tClientOpenPositions].[interval] = :interval and [tClientOpenPositions].[position] "
                            "=:position and signal = :signal and quantity = :quantity"));
    rows.Add(QStringLiteral("ORDER BY id DESC"));
    rows.SetParam(QStringLiteral("code"), row.Code);
    rows.SetParam(QStringLiteral("symbol"), entry.Key.Symbol);
    rows.SetParam(QStringLiteral("system"), entry.Key.System);
    rows.SetParam(QStringLiteral("workspace"), entry.Key.Workspace);
    rows.SetParam(QStringLiteral("interval"), entry.Key.Interval);
    rows.SetParam(QStringLiteral("position"), entry.Key.Position);
    rows.SetParam(QStringLiteral("signal"), entry.Signal);
    rows.SetParam(QStringLiteral("quantity"), entry.Quantity);
    rows.Open();
    rows.First();
    const std::optional<qint64> id = rows.Eof() ? std::nullopt : std::optional<qint64>(rows.Field(0).AsLargeInt());
    rows.Close();
    if (!id)
        return {};
    TQuery deletion(FconQuikData);
    deletion.Add(QStringLiteral("DELETE FROM tClientOpenPositions WHERE id = :id"));
    deletion.SetParam(QStringLiteral("id"), *id);
    deletion.ExecSQL();
    return {TWithdrawnPosition{row.Code, entry.Key.Symbol, entry.Key.System, entry.Key.Position, entry.Quantity,
                               row.IdOrder, orderNumber, entryTransId}};
}

int TDatMod::DeleteExitQty(const TPositionKey& key)
{
    FqExitQty.Close();
    FqExitQty.SQL[0] = QStringLiteral("DELETE");
    SetExitQtyParams(key);
    const int deleted = FqExitQty.ExecSQL();
    ShowBooked(FPositionsBooked);
    return deleted;
}

int TDatMod::BookTransactionResult(int transId, int status, const QString& transName,
                                   const QString& description, std::optional<qint64> orderNumber,
                                   const THopTimes& hops)
{
    // The hop times known go with the result's own booking; a time the row has already
    // (an earlier result line, a line read again after a failed pass) stays.
    QList<std::pair<QString, qint64>> times;
    if (hops.Written || hops.Accepted || hops.Done) {
        if (HopColumnsKept()) {
            const std::pair<QString, std::optional<qint64>> known[] = {
                {QStringLiteral("written_ms"), hops.Written},
                {QStringLiteral("accepted_ms"), hops.Accepted},
                {QStringLiteral("done_ms"), hops.Done}};
            for (const auto& [column, value] : known) {
                if (value)
                    times.append({column, *value});
            }
        }
    }
    ScratchStatement();
    FqQuikData.Add(QStringLiteral("UPDATE tOrderNumber"));
    // Every value is bound: the statement is prepared once (twice: with and without an
    // order number) for every result line of the run.
    QString set = QStringLiteral("SET status =:status,trans_name= :trans_name ,description= :description");
    if (orderNumber)
        set += QStringLiteral(", order_number=:order_number");
    for (const auto& [column, value] : std::as_const(times))
        set += QStringLiteral(", %1 = COALESCE(%1, :%1)").arg(column);
    FqQuikData.Add(set);
    FqQuikData.Add(QStringLiteral("WHERE trans_id = :trans_id"));
    FqQuikData.SetParam(QStringLiteral("status"), status);
    FqQuikData.SetParam(QStringLiteral("trans_name"), transName);
    FqQuikData.SetParam(QStringLiteral("description"), description);
    if (orderNumber)
        FqQuikData.SetParam(QStringLiteral("order_number"), *orderNumber);
    for (const auto& [column, value] : std::as_const(times))
        FqQuikData.SetParam(column, value);
    FqQuikData.SetParam(QStringLiteral("trans_id"), transId);
    return FqQuikData.ExecSQL();
}

void TDatMod::ShowBooked(bool& changed)
{
    changed = true;
    if (!FBookedRefresh.isActive())
        FBookedRefresh.start(0);
}

void TDatMod::RefreshBookedTables() noexcept
{
    if (FconQuikData.Busy()) {
        // Served inside a database call's message loop: try again when it has returned.
        FBookedRefresh.start(100);
        return;
    }
    // A closed table is opened: the grid then shows the booked rows.
    if (std::exchange(FOrderNumbersBooked, false))
        RefreshTable(FtOrderNumber);
    if (std::exchange(FPositionsBooked, false))
        RefreshTable(FtClientOpenPositions);
    if (std::exchange(FRefusalsBooked, false))
        RefreshTable(FtRiskRefusals);
}
