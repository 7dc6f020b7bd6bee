/*
 * Forwards the result reader's lookups and bookings to the data module, with texts cut to their
 * columns and hop times added; bookings go through one batch per database, held between
 * BeginBookings and CommitBookings.
 */
#include "trade/DatModResultBookings.h"

#include "data/DatMod.h"
#include "trade/HopRecorder.h"

QString CutToColumn(const QString& text, int length)
{
    if (text.size() <= length)
        return text;
    int cut = length;
    // A high surrogate as the last kept unit would lose its low half, so one unit less is kept:
    // length 50 with a pair at units 50 and 51 leaves 49.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

std::optional<TTransactionRow> TDatModResultBookings::LookUp(int transId)
{
    return FDatMod.FindTransaction(transId);
}

void TDatModResultBookings::UpdateOrderNumber(bool filled, qint64 idOrder)
{
    FDatMod.UpdateOrderNumber(filled, idOrder);
}

void TDatModResultBookings::BookResult(const TResultLine& result)
{
    // With a recorder, Answered stamps the accepted time and, on a final status, the done time
    // before booking; without one, no times are booked.
    const THopTimes hops = FHops ? FHops->Answered(result.TransId, result.Status) : THopTimes{};
    FDatMod.BookTransactionResult(result.TransId, result.Status,
                                  CutToColumn(result.TransName, TransNameLength),
                                  CutToColumn(result.Description, DescriptionLength),
                                  result.OrderNumber, hops);
}

QList<TWithdrawnPosition> TDatModResultBookings::TakeOffWithdrawnPositions(const TResultLine& result,
                                                                          const TTransactionRow& row)
{
    // Only the final success confirms: a refusal (the order was filled or is gone) leaves
    // the position the client may hold, and a result without the exchange order's number
    // cannot name the entry.
    if (result.Status != TroStatusDone || result.OrderNumber.value_or(0) <= 0)
        return {};
    return FDatMod.DeleteWithdrawnPositions(result.TransId, row, *result.OrderNumber);
}

void TDatModResultBookings::BeginBookings()
{
    RollbackBookings();
    FBridge.emplace(FDatMod.conQuikData());
    FAlerts.emplace(FDatMod.conOmega());
}

void TDatModResultBookings::CommitBookings()
{
    try {
        if (FBridge)
            FBridge->Commit();
        if (FAlerts)
            FAlerts->Commit();
    } catch (...) {
        // A failed commit drops both batches before the error goes on.
        RollbackBookings();
        throw;
    }
    RollbackBookings(); // both committed: only forgets them
}

void TDatModResultBookings::RollbackBookings() noexcept
{
    FAlerts.reset();
    FBridge.reset();
}
