/*
 * Hands each order-number row, open-position row and deletion of a position's entries straight to
 * the matching data-module call, with the row's fields as arguments.
 */
#include "trade/DatModTransactionBookings.h"

#include "data/DatMod.h"

void TDatModTransactionBookings::BookOrderNumber(const TOrderNumberRow& row)
{
    FDatMod.InsertOrderNumber(row.TransId, row.IdOrder, row.Filled, row.Code, row.SeenMs);
}

void TDatModTransactionBookings::BookOpenPosition(const TOpenPositionRow& row)
{
    FDatMod.InsertOpenPosition(row.Key, row.Quantity, row.Signal, row.TransId);
}

void TDatModTransactionBookings::DeleteOpenPositions(const TPositionKey& key)
{
    FDatMod.DeleteExitQty(key);
}
