#include "data/DatMod.h"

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

void TDatMod::InsertOpenPosition(const TPositionKey& key, qint32 quantity, const QString& signal)
{
    FqBookOpenPosition.SetParam(QStringLiteral("quantity"), quantity);
    FqBookOpenPosition.SetParam(QStringLiteral("symbol"), key.Symbol);
    FqBookOpenPosition.SetParam(QStringLiteral("code"), key.Code);
    FqBookOpenPosition.SetParam(QStringLiteral("system"), key.System);
    FqBookOpenPosition.SetParam(QStringLiteral("signal"), signal);
    FqBookOpenPosition.SetParam(QStringLiteral("interval"), key.Interval);
    FqBookOpenPosition.SetParam(QStringLiteral("workspace"), key.Workspace);
    FqBookOpenPosition.SetParam(QStringLiteral("position"), key.Position);
    FqBookOpenPosition.ExecSQL();
    ShowBooked(FPositionsBooked);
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
