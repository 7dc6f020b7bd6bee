/*
 * Carries out the emergency stop and its release. actKillSwitchExecute sets the engaged flag
 * first. It then stops watching, takes queued new-order lines out of the writer and marks them in
 * the transaction report, and queues a withdrawal for each resting order the report shows. It
 * writes the import file and hands new orders that still lack an exchange number to the
 * withdrawals component. Each step catches its own failures into one problems list, which
 * KillSwitchReport turns into the closing alarm. A per-command cache of strategy orders is shared
 * by the withdrawal and hold steps, so each report row's order is read from the Omega database at
 * most once.
 */
#include "intake/KillSwitch.h"

#include "trade/TradeEvents.h"
#include "base/Environment.h"
#include "base/Error.h"
#include "base/LogText.h"
#include "base/OperationLog.h"
#include "data/Batch.h"
#include "data/DatMod.h"
#include "data/Settings.h"
#include "intake/Alarm.h"
#include "intake/OmegaOrderReader.h"
#include "intake/WatchLoop.h"
#include "intake/Withdrawals.h"
#include "trade/OrderBuilder.h"
#include "trade/TransactionSender.h"
#include "trade/TransWriter.h"

#include <algorithm>

namespace {

// The caption of the resume command, quoted in both the refusal line and the alarm so the operator
// sees which command lifts the block.
const QString kResumeCaption = QStringLiteral("«Возобновить торговлю»");

// One place that turns any caught exception into the text added to the problems list.
QString ResultOf(const std::exception& error)
{
    return ErrorText(error);
}

} // namespace

TKillSwitch::TKillSwitch(const TSettings& settings, TDatMod& datMod, TTransactionSender& sender,
                         TTransWriter& writer, TWatchLoop& watch, TWithdrawals& withdrawals, TOperationLog& log,
                         TTradeEvents& events, TEnvironment& environment)
    : FSettings(settings), FDatMod(datMod), FSender(sender), FWriter(writer), FWatch(watch),
      FWithdrawals(withdrawals), FLog(log), FEvents(events), FEnvironment(environment)
{
}

// The log line for a new order refused while engaged: orderId 42 gives the sentence with "# 42"
// followed by the resume caption.
QString TKillSwitch::RefusalText(qint64 orderId)
{
    return QStringLiteral("Ордер # %1 не отправлен: аварийная остановка, новые ордера блокируются до команды %2.")
        .arg(orderId)
        .arg(kResumeCaption);
}

QString TKillSwitch::DroppedDescription()
{
    return QStringLiteral("Не отправлена в Quik: аварийная остановка");
}

// Builds the alarm text. The first sentence always carries the withdrawal count, even 0. The
// dropped count, the list awaiting a number and the problems are appended only when non-zero or
// non-empty. For example, 3 withdrawals, 0 dropped, nothing awaiting and one problem give the
// first sentence plus the problems heading and that one line.
QString KillSwitchReport(int withdrawals, int dropped, const QStringList& awaitingNumber, const QStringList& problems)
{
    QString text = QStringLiteral("Аварийная остановка: загрузка ордеров остановлена, новые ордера блокируются до "
                                  "команды %1. Отправлено снятий заявок: %2.")
                       .arg(kResumeCaption)
                       .arg(withdrawals);
    if (dropped > 0)
        text += QStringLiteral(" Не отправлено строк из очереди: %1.").arg(dropped);
    // The count of held orders comes first, then each held order's name on its own CRLF line.
    if (!awaitingNumber.isEmpty())
        text += QStringLiteral(" Ждут номера заявки от Quik, снятие будет отправлено, как только номер придёт: %1:\r\n")
                    .arg(awaitingNumber.size())
            + awaitingNumber.join(QStringLiteral("\r\n"));
    if (!problems.isEmpty())
        text += QStringLiteral(" Не удалось снять или отправить:\r\n") + problems.join(QStringLiteral("\r\n"));
    return text;
}

void TKillSwitch::actKillSwitchExecute()
{
    // The block first: whatever fails below, no new order goes out from here on.
    FEngaged = true;
    QStringList problems;
    // Watching is stopped only when it is on; a failure here is recorded and the later steps still
    // run, since the block already holds.
    if (FWatch.Watching()) {
        try {
            FWatch.actStopWatchExecute();
        } catch (const std::exception& error) {
            problems << ResultOf(error);
        }
    }
    // Queued new orders are taken out before the file is written below, so that write does not
    // carry them to the terminal.
    const int dropped = DropQueuedNewOrders(problems);
    int withdrawals = 0;
    std::optional<QList<TReportEntry>> report;
    TStrategyOrders strategyOrders;
    // The report and the strategy orders behind its rows need both connections; without them no
    // resting order can be found, which becomes a problem line.
    if (FDatMod.conQuikData().Connected() && FDatMod.conOmega().Connected()) {
        try {
            // The report stays an empty optional when reading fails, and the hold step below is
            // then skipped.
            report = ReadTransactionReport(FDatMod);
            withdrawals = QueueWithdrawals(*report, strategyOrders, problems);
        } catch (const std::exception& error) {
            problems << QStringLiteral("отчет по транзакциям не прочитан: ") + ResultOf(error);
        }
    } else {
        problems << QStringLiteral("базы данных не подключены: действующие заявки не найдены");
    }
    // The file is written even when the report could not be read or no withdrawal was queued here.
    try {
        // Withdrawals queued before, by the strategies, go with them.
        FWriter.WriteTransFile();
    } catch (const std::exception& error) {
        problems << QStringLiteral("снятия остаются в очереди, файл транзакций не записан: ") + ResultOf(error);
    }
    // After the lines: no answer is read before the command ends, and the withdrawals
    // of the resting orders do not wait for this.
    QStringList awaitingNumber;
    if (report)
        awaitingNumber = HoldUntilNumbered(*report, strategyOrders, problems);
    // One change notice after every step, so listeners see the dropped marks and the new
    // withdrawals together.
    FEvents.TransactionsChanged();
    AlarmOperator(FLog, FSettings, FEvents, FEnvironment, KillSwitchReport(withdrawals, dropped, awaitingNumber, problems));
}

// A resume while not engaged returns before logging, so only a real release leaves a log line; the
// log is saved at once.
void TKillSwitch::actResumeTradingExecute()
{
    if (!FEngaged)
        return;
    FEngaged = false;
    FLog.AddToLog(QStringLiteral("Торговля возобновлена: новые ордера снова отправляются в Quik."));
    FLog.SaveLog();
}

// A failure to mark one dropped line is recorded and the loop goes on with the next. The count
// returned is of every line taken from the queue, marked or not; 0 when the writer returned none,
// without opening a batch.
int TKillSwitch::DropQueuedNewOrders(QStringList& problems)
{
    const QList<TQueuedTransaction> dropped = FWriter.DropQueuedNewOrders();
    if (dropped.isEmpty())
        return 0;
    // One commit for them all: the withdrawals wait for these marks, not for a disk
    // sync per line.
    TBatch marks(FDatMod.conQuikData());
    for (const TQueuedTransaction& line : dropped) {
        // Each dropped line is logged with its transaction number before its mark is booked, so
        // the log names it even when the booking fails.
        FLog.AddToLog(QStringLiteral("Транзакция номер %1 не отправлена в Quik: аварийная остановка.").arg(line.TransId));
        try {
            FDatMod.BookTransactionResult(line.TransId, DroppedStatus, QStringLiteral("Аварийная остановка"),
                                          DroppedDescription(), std::nullopt);
        } catch (const std::exception& error) {
            problems << QStringLiteral("транзакция номер %1 не отмечена в отчете: ").arg(line.TransId) + ResultOf(error);
        }
    }
    try {
        marks.Commit();
    } catch (const std::exception& error) {
        problems << QStringLiteral("отмененные транзакции не отмечены в отчете: ") + ResultOf(error);
    }
    return int(dropped.size());
}

// Searches the clients table first, ignoring letter case; with duplicate codes the first match
// wins. Only when no client matches does the settings' own code count. That account is then built
// from the settings' MICEX and FORTS accounts.
std::optional<TClientAccount> TKillSwitch::AccountOf(const QString& code, const QList<TClientAccount>& clients) const
{
    for (const TClientAccount& client : clients)
        if (client.Code.compare(code, Qt::CaseInsensitive) == 0)
            return client;
    if (FSettings.edtCode.compare(code, Qt::CaseInsensitive) == 0)
        return TClientAccount{FSettings.edtCode, FSettings.edtAccountMicex, FSettings.edtAccountFORTS};
    return std::nullopt;
}

// Builds the withdrawal from the strategy order with the same builder steps a dispatch uses, then
// fills the security fields from the securities table. It returns none, with `why` set, at the
// first missing piece: first the account, then the security.
std::optional<TOrder> TKillSwitch::BuildWithdrawal(const TRestingOrder& resting, const QList<TClientAccount>& clients,
                                                   TOmegaOrder& omega, TSecurities& securities, QString& why)
{
    const std::optional<TClientAccount> account = AccountOf(resting.Code, clients);
    if (!account) {
        why = QStringLiteral("счет клиента не найден ни в таблице клиентов, ни в настройках");
        return std::nullopt;
    }
    TOrder order;
    ClearOrder(order);
    CopyOrderIdentity(order, omega, *account);
    ConvertOrder(order, omega, FEnvironment.Regional);
    // A security missing from the table is cached too, as an empty optional, so later orders in
    // the same security skip the lookup and get the same reason.
    auto known = securities.find(omega.Symbol);
    if (known == securities.end())
        known = securities.insert(omega.Symbol, FDatMod.FindSecurity(omega.Symbol));
    const std::optional<TSecurityRow>& security = *known;
    if (!security) {
        why = QStringLiteral("инструмент %1 не найден в таблице инструментов").arg(LogFragment(omega.Symbol));
        return std::nullopt;
    }
    order.SecCode = security->SecCode;
    order.ClassCode = security->ClassCode;
    // Digits falls back to 0 when the securities row has none.
    order.Digits = security->Digits.value_or(0);
    order.Traded = security->Traded;
    // The terminal withdraws by the order's number; the quantity only has to be a
    // quantity.
    order.Quantity = std::max<qint32>(order.Quantity, 1);
    // The resting order's exchange number becomes the order key the withdrawal refers to.
    order.OrderKey = QString::number(resting.OrderNumber);
    FinishKillOrder(order, *account);
    return order;
}

// The key pairs the id with the Filled flag, which selects the table the row is read from, so the
// same id in two tables is cached apart. A row not found is cached as an empty optional, so the
// hold step gets the same answer without a second read.
std::optional<TOmegaOrder> TKillSwitch::StrategyOrder(qint64 idOrder, bool filled, TStrategyOrders& strategyOrders)
{
    const QPair<qint64, bool> key{idOrder, filled};
    const auto known = strategyOrders.constFind(key);
    if (known != strategyOrders.cend())
        return *known;
    std::optional<TOmegaOrder> found;
    // When the callback never runs, found stays empty. When it runs more than once, the last row
    // read wins.
    ReadReportedAlertOrder(FDatMod, idOrder, filled, [&](TDataSet& row, bool fromFilled) {
        TOmegaOrder omega;
        ReadOmegaOrder(omega, row, fromFilled);
        // The withdrawal is booked under the order it withdraws.
        omega.Id = idOrder;
        // Filled is forced to the requested flag, so the cached order carries the table it was
        // looked up in.
        omega.Filled = filled;
        found = omega;
    });
    strategyOrders.insert(key, found);
    return found;
}

// Returns 0 without reading the clients table when nothing rests. firstNumber records the writer's
// counter before any send. If the counter moved, the highest number used is kept: 100 before and
// 103 after keeps 102.
int TKillSwitch::QueueWithdrawals(const QList<TReportEntry>& report, TStrategyOrders& strategyOrders,
                                  QStringList& problems)
{
    const QList<TRestingOrder> resting = RestingOrders(report);
    if (resting.isEmpty())
        return 0;
    const QList<TClientAccount> clients = ReadClientAccounts(FDatMod);
    const qint32 firstNumber = FWriter.TransCounter();
    int queued = 0;
    // The bookings batch is opened before any send and committed once after the loop.
    TBatch bookings(FDatMod.conQuikData());
    TSecurities securities;
    // Each problem line starts with the order id, the client code and the exchange number, so the
    // alarm names the order the operator must withdraw by hand.
    for (const TRestingOrder& order : resting) {
        const QString named = QStringLiteral("ордер # %1, счет %2, заявка # %3: ")
                                  .arg(order.IdOrder)
                                  .arg(LogFragment(order.Code))
                                  .arg(order.OrderNumber);
        // Any other failure of one resting order is recorded, and the loop goes on with the next
        // one.
        try {
            std::optional<TOmegaOrder> omega = StrategyOrder(order.IdOrder, order.Filled, strategyOrders);
            if (!omega) {
                problems << named + QStringLiteral("строка ордера не найдена в базе данных Omega");
                continue;
            }
            QString why;
            const std::optional<TOrder> withdrawal = BuildWithdrawal(order, clients, *omega, securities, why);
            if (!withdrawal) {
                problems << named + why;
                continue;
            }
            try {
                FSender.SendTransaction(*withdrawal, *omega);
            } catch (const TBookingFailure& error) {
                // The withdrawal goes out all the same: an order left resting costs more
                // than a result that cannot be booked.
                problems << named + QStringLiteral("снятие отправлено, но не записано в отчет: ") + error.Text();
            }
            // A withdrawal whose booking failed still counts here, since its line was sent.
            ++queued;
        } catch (const std::exception& error) {
            problems << named + ResultOf(error);
        }
    }
    // Keeping the highest number and committing share one handler; a failure of either is reported
    // as the withdrawals not being written to the report.
    try {
        if (FWriter.TransCounter() != firstNumber)
            FDatMod.KeepHighestTransId(FWriter.TransCounter() - 1);
        bookings.Commit();
    } catch (const std::exception& error) {
        problems << QStringLiteral("снятия не записаны в отчет: ") + ResultOf(error);
    }
    return queued;
}

// For each report entry of a new order still without a number, looks up its strategy order through
// the shared cache and hands it, with the client code, to the withdrawals component. The names of
// all held orders go into one log line and back to the alarm. A failure of one entry is recorded,
// and the others go on.
QStringList TKillSwitch::HoldUntilNumbered(const QList<TReportEntry>& report, TStrategyOrders& strategyOrders,
                                          QStringList& problems)
{
    QStringList held;
    for (const TReportEntry& entry : NewOrdersAwaitingNumber(report)) {
        const QString named = QStringLiteral("ордер # %1, счет %2, транзакция номер %3")
                                  .arg(entry.IdOrder)
                                  .arg(LogFragment(entry.Code))
                                  .arg(entry.TransId);
        try {
            const std::optional<TOmegaOrder> omega = StrategyOrder(entry.IdOrder, entry.Filled, strategyOrders);
            if (!omega) {
                problems << named + QStringLiteral(": ответ Quik ещё не получен, а строка ордера не найдена в базе "
                                                   "данных Omega, снятие не подготовлено");
                continue;
            }
            FWithdrawals.HoldUntilNumbered(*omega, entry.Code);
            held << named;
        } catch (const std::exception& error) {
            problems << named + QStringLiteral(": ") + ResultOf(error);
        }
    }
    if (!held.isEmpty()) {
        FLog.AddToLog(QStringLiteral("Аварийная остановка: снятие отложено до ответа Quik с номером заявки: %1.")
                          .arg(held.join(QStringLiteral("; "))));
    }
    return held;
}
