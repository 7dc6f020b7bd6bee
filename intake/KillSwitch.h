#pragma once

#include "data/BridgeRows.h"
#include "data/RestingOrders.h"
#include "trade/OmegaOrder.h"
#include "trade/Order.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

class TTradeEvents;
class TDatMod;
class TOperationLog;
class TSettings;
class TTransactionSender;
class TTransWriter;
class TWatchLoop;
class TWithdrawals;
struct TEnvironment;

// The desk's emergency stop ("Аварийная остановка") and the block it leaves behind. It
// owns the one state "new orders are blocked": engaged by the command, released only by
// "Возобновить торговлю". While engaged the dispatch refuses every new order, from a
// strategy or by hand, with a log line each; withdrawals always pass.
//
// Watching may be started again while engaged: each strategy order that arrives is then
// read, refused and logged, so that the orders the strategies placed during the stop do
// not go out in a burst once trading resumes, and their cancellations still go out as
// withdrawals.
class TKillSwitch {
public:
    TKillSwitch(const TSettings& settings, TDatMod& datMod, TTransactionSender& sender, TTransWriter& writer,
                TWatchLoop& watch, TWithdrawals& withdrawals, TOperationLog& log, TTradeEvents& events,
                TEnvironment& environment);

    bool Engaged() const { return FEngaged; }

    // The command, in this order: the block engaged; watching stopped; every queued
    // new-order line taken out of the queue, each logged and marked in the transaction
    // report as not sent; a withdrawal line for each order the report shows resting (of
    // any run), all written to the import file at once; a withdrawal held for each new
    // order whose line went out but whose exchange number the terminal has not told yet,
    // sent as soon as the number is booked (its answer may still place the order). Then
    // one alarm (log line, e-mail when mail is on, box) with how many withdrawals went,
    // each one held for its number, and each order that could not be withdrawn, and why.
    // A step that fails does not keep the later steps from running.
    void actKillSwitchExecute();
    // "Возобновить торговлю": releases the block (logged); nothing while not engaged.
    void actResumeTradingExecute();

    // The log line of a new order refused while engaged.
    static QString RefusalText(qint64 orderId);
    // What the report says of a line taken out of the queue by the command.
    static QString DroppedDescription();
    // The status booked for such a line: the terminal's "not delivered", so that nothing
    // waits for an answer to it.
    static constexpr int DroppedStatus = 2;

private:
    // Takes the queued new orders out, marks and logs each; their count.
    int DropQueuedNewOrders(QStringList& problems);
    // The strategy orders of the report's rows, each read once (none: not found).
    using TStrategyOrders = QHash<QPair<qint64, bool>, std::optional<TOmegaOrder>>;
    // Queues and books a withdrawal for each resting order; the number queued.
    int QueueWithdrawals(const QList<TReportEntry>& report, TStrategyOrders& strategyOrders, QStringList& problems);
    // Holds a withdrawal for each new order still waiting for its number; each one held,
    // named for the alarm.
    QStringList HoldUntilNumbered(const QList<TReportEntry>& report, TStrategyOrders& strategyOrders,
                                  QStringList& problems);
    // The strategy order a report row came from, booked under the row's id and table.
    std::optional<TOmegaOrder> StrategyOrder(qint64 idOrder, bool filled, TStrategyOrders& strategyOrders);
    // The securities of the withdrawals, each looked up once (none: not in the table): a
    // desk's thousand resting orders are mostly in a few securities.
    using TSecurities = QHash<QString, std::optional<TSecurityRow>>;
    // The withdrawal of one resting order; none, with the reason in `why`, when it cannot
    // be built.
    std::optional<TOrder> BuildWithdrawal(const TRestingOrder& resting, const QList<TClientAccount>& clients,
                                          TOmegaOrder& omega, TSecurities& securities, QString& why);
    std::optional<TClientAccount> AccountOf(const QString& code, const QList<TClientAccount>& clients) const;

    const TSettings& FSettings;
    TDatMod& FDatMod;
    TTransactionSender& FSender;
    TTransWriter& FWriter;
    TWatchLoop& FWatch;
    TWithdrawals& FWithdrawals;
    TOperationLog& FLog;
    TTradeEvents& FEvents;
    TEnvironment& FEnvironment;
    bool FEngaged = false;
};

// The alarm that ends the command.
QString KillSwitchReport(int withdrawals, int dropped, const QStringList& awaitingNumber, const QStringList& problems);
