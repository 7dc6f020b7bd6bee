#include "trade/TransactionSender.h"

#include "trade/TradeEvents.h"
#include "base/Error.h"
#include "base/OperationLog.h"
#include "data/Settings.h"
#include "trade/HopRecorder.h"
#include "trade/OpenPosition.h"
#include "trade/TransactionBookings.h"
#include "trade/TransactionLine.h"
#include "trade/TransWriter.h"

QString OpenPositionErrorMessage(const QString& errorText)
{
    return QStringLiteral("Произошла ошибка при добавлении записи в таблицу tClientOpenPositions")
        + QStringLiteral("\r\n") + errorText;
}

TTransactionSender::TTransactionSender(TSettings& settings, TTransWriter& writer, TTransactionBookings& bookings,
                                       TOperationLog& log, TTradeEvents& events)
    : FSettings(settings), FWriter(writer), FBookings(bookings), FLog(log), FEvents(events)
{
}

void TTransactionSender::SendTransaction(const TOrder& order, const TOmegaOrder& omega)
{
    const TQueuedTransaction queued = FWriter.QueueTransaction(order);
    TOrderNumberRow row = OrderNumberRowOf(queued.TransId, order, omega);
    if (FHops)
        row.SeenMs = FHops->Queued(queued.TransId, omega.SeenMs);
    try {
        FBookings.BookOrderNumber(row);

        switch (PositionChangeOf(order)) {
        case TPositionChange::Open:
            try {
                TOpenPositionRow position = OpenPositionRowOf(order, omega);
                // The entry's number ties the row to the entry's exchange order, which a
                // confirmed withdrawal names.
                position.TransId = queued.TransId;
                FBookings.BookOpenPosition(position);
            } catch (const std::exception& error) {
                FLog.AddToLog(OpenPositionErrorMessage(ErrorText(error)));
            }
            break;
        case TPositionChange::Close:
            FBookings.DeleteOpenPositions(PositionKeyOf(order, omega));
            break;
        case TPositionChange::None:
            break;
        }
    } catch (const std::exception& error) {
        // The number is used up and the line queued: that is told (TransactionsChanged)
        // and the log file saved before the failure goes on to the caller, who must not
        // let the line out unbooked.
        ReportSent();
        throw TBookingFailure(ErrorText(error));
    }
    // Announced once booked: a line that cannot be booked never goes out.
    if (FSettings.chSendTrans_Id)
        FEvents.Announce(TransactionMailText(queued.TransId, queued.Note));
    FEvents.TransactionBooked(row, order.Action.contains(QStringLiteral("KILL")));
    FEvents.TransactionsChanged();
    FLog.SaveLog();
}

void TTransactionSender::ReportSent() noexcept
{
    try {
        FEvents.TransactionsChanged();
    } catch (...) {
    }
    FLog.SaveLogQuietly();
}

void TTransactionSender::AnnounceRefusal(const QString& text)
{
    FEvents.OrderRefused(text);
    if (FSettings.chSendTrans_Id)
        FEvents.Announce(text);
}
