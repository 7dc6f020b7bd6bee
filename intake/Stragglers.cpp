/*
 * Follows each signal, keyed by order id and filled-table flag, through its accounts' transactions
 * until every one is final. FByTransaction maps each transaction id back to its signal key, so
 * that Answered, Dropped and TakenBack can find the account. Sent adds accounts, and the other
 * calls change or remove them. Each call that changes state ends in CompleteIfDone, which erases
 * the signal and its index entries once all accounts are final. CheckOverdue runs on an external
 * tick and only flags signals as Raised. A completion text is built only for a signal that was
 * raised.
 */
#include "intake/Stragglers.h"

#include "base/Environment.h"
#include "base/LogText.h"
#include "data/Settings.h"
#include "intake/Alarm.h"

#include <QStringList>
#include <algorithm>

namespace {

// Turns the key's filled flag into the alert table name used in both texts.
QString TableOf(bool filled)
{
    return filled ? QStringLiteral("FilledOrders") : QStringLiteral("ActiveOrders");
}

} // namespace

TStragglers::TStragglers(const TSettings& settings, TOperationLog& log, TTradeEvents& events,
                         TEnvironment& environment)
    : FSettings(settings), FLog(log), FEvents(events), FEnvironment(environment)
{
}

void TStragglers::Sent(qint64 idOrder, bool filled, const QString& code, qint32 transId, qint64 seenMs)
{
    const TKey key{idOrder, filled};
    auto signal = FSignals.find(key);
    if (signal == FSignals.end()) {
        // The eviction scans every entry for the smallest SeenMs. Its transaction ids leave
        // FByTransaction too, so later answers for them are ignored by Mark's lookup.
        if (qsizetype(FSignals.size()) >= SignalsLimit) {
            // Bounded: the signal read first is let go.
            const auto oldest = std::min_element(FSignals.begin(), FSignals.end(), [](const auto& a, const auto& b) {
                return a.second.SeenMs < b.second.SeenMs;
            });
            for (const TAccount& account : std::as_const(oldest->second.Accounts))
                FByTransaction.erase(account.TransId);
            FSignals.erase(oldest);
        }
        // SeenMs comes from the first Sent for the key. Later accounts keep it, so overdue time
        // counts from the first account.
        signal = FSignals.emplace(key, TSignal{seenMs, {}, false}).first;
    }
    signal->second.Accounts << TAccount{code, transId, TState::Waiting};
    // A transaction id maps to one key only. Reusing an id re-points it to this signal.
    FByTransaction[transId] = key;
}

void TStragglers::WithdrawalSent(qint64 idOrder, bool filled, const QString& code)
{
    const auto signal = FSignals.find(TKey{idOrder, filled});
    if (signal == FSignals.end())
        return;
    for (TAccount& account : signal->second.Accounts) {
        // Codes match case-insensitively, and every matching account is updated. An account that
        // already executed or was rejected keeps that state.
        if (!Final(account.State) && account.Code.compare(code, Qt::CaseInsensitive) == 0)
            account.State = TState::Withdrawn;
    }
    CompleteIfDone(signal);
}

void TStragglers::Answered(qint32 transId, int status)
{
    // Status 3 becomes Executed, while 2 and anything above 3 become Rejected. Below 2, including
    // 0 and negatives, it becomes Accepted, which is not final, so the signal is still waited for.
    if (status == 3)
        Mark(transId, TState::Executed);
    else if (status >= 2)
        Mark(transId, TState::Rejected);
    else
        Mark(transId, TState::Accepted);
}

void TStragglers::Dropped(qint32 transId)
{
    Mark(transId, TState::Dropped);
}

void TStragglers::TakenBack(qint32 transId)
{
    const auto found = FByTransaction.find(transId);
    if (found == FByTransaction.end())
        return;
    const auto signal = FSignals.find(found->second);
    FByTransaction.erase(found);
    if (signal == FSignals.end())
        return;
    // A taken-back account is removed rather than marked, so it is never waited for. If it was the
    // last one, the signal is erased with no completion text even when Raised. Otherwise the
    // remaining accounts may now all be final.
    signal->second.Accounts.removeIf([transId](const TAccount& account) { return account.TransId == transId; });
    if (signal->second.Accounts.isEmpty())
        FSignals.erase(signal);
    else
        CompleteIfDone(signal);
}

void TStragglers::Mark(qint32 transId, TState state)
{
    const auto found = FByTransaction.find(transId);
    if (found == FByTransaction.end())
        return;
    const auto signal = FSignals.find(found->second);
    if (signal == FSignals.end())
        return;
    // A transaction id recorded twice in one signal updates every such account.
    for (TAccount& account : signal->second.Accounts) {
        // A final status stays: a late line of the terminal does not reopen it.
        if (account.TransId == transId && !Final(account.State))
            account.State = state;
    }
    CompleteIfDone(signal);
}

void TStragglers::CompleteIfDone(std::map<TKey, TSignal>::iterator signal)
{
    const QList<TAccount>& accounts = signal->second.Accounts;
    // An empty account list also passes all_of and completes the signal.
    if (!std::all_of(accounts.cbegin(), accounts.cend(), [](const TAccount& a) { return Final(a.State); }))
        return;
    // The text is built before the erase below, which would invalidate the signal's data.
    const QString text = signal->second.Raised ? CompletedText(signal->first, signal->second) : QString();
    for (const TAccount& account : accounts)
        FByTransaction.erase(account.TransId);
    FSignals.erase(signal);
    // Let go first: the box may serve further ticks while it is open.
    if (!text.isEmpty())
        AlarmOperator(FLog, FSettings, FEvents, FEnvironment, text);
}

void TStragglers::CheckOverdue()
{
    // Zero or a negative value turns the overdue check off.
    const int seconds = FSettings.StragglerSeconds;
    if (seconds <= 0)
        return;
    const qint64 now = FEnvironment.Now().toMSecsSinceEpoch();
    QStringList texts;
    for (auto& [key, signal] : FSignals) {
        // The limit is computed in qint64. For example, with 30 s and SeenMs 1000, a now of 30999
        // gives 29999, which is skipped, while 31000 raises the signal. Raised stops a signal from
        // being raised twice.
        if (signal.Raised || now - signal.SeenMs < qint64(seconds) * 1000)
            continue;
        signal.Raised = true;
        texts << OverdueText(key, signal, seconds);
    }
    // Raised once the walk is over: a box may serve further ticks while it is open.
    for (const QString& text : std::as_const(texts))
        AlarmOperator(FLog, FSettings, FEvents, FEnvironment, text);
}

namespace {

// Each code passes through LogFragment, and the results are joined with ", ".
QString Codes(const QStringList& codes)
{
    QStringList shown;
    for (const QString& code : codes)
        shown << LogFragment(code);
    return shown.join(QStringLiteral(", "));
}

} // namespace

QString TStragglers::OverdueText(const TKey& key, const TSignal& signal, qint64 seconds) const
{
    QStringList unanswered;
    QStringList accepted;
    QStringList rejected;
    for (const TAccount& account : signal.Accounts) {
        if (account.State == TState::Waiting)
            unanswered << account.Code;
        else if (account.State == TState::Accepted)
            accepted << account.Code;
        else if (account.State == TState::Rejected)
            rejected << account.Code;
    }
    // %4 counts Waiting plus Accepted accounts. For example, 1 waiting, 1 accepted and 3 final
    // accounts give "2 из 5". Executed, withdrawn and dropped accounts are not named here.
    QString text = QStringLiteral("Ордер # %1 из таблицы %2 не дошёл до итога за %3 с: ждут счета %4 из %5.")
                       .arg(key.first)
                       .arg(TableOf(key.second))
                       .arg(seconds)
                       .arg(unanswered.size() + accepted.size())
                       .arg(signal.Accounts.size());
    if (!unanswered.isEmpty())
        text += QStringLiteral(" Нет ответа Quik: %1.").arg(Codes(unanswered));
    if (!accepted.isEmpty())
        text += QStringLiteral(" Приняты, не исполнены: %1.").arg(Codes(accepted));
    if (!rejected.isEmpty())
        text += QStringLiteral(" Отклонены: %1.").arg(Codes(rejected));
    return text;
}

QString TStragglers::CompletedText(const TKey& key, const TSignal& signal) const
{
    QStringList executed;
    QStringList rejected;
    QStringList withdrawn;
    QStringList dropped;
    for (const TAccount& account : signal.Accounts) {
        switch (account.State) {
        case TState::Executed:
            executed << account.Code;
            break;
        case TState::Rejected:
            rejected << account.Code;
            break;
        case TState::Withdrawn:
            withdrawn << account.Code;
            break;
        case TState::Dropped:
            dropped << account.Code;
            break;
        default:
            break;
        }
    }
    // Integer division truncates, so 45999 ms shows as 45 s.
    const qint64 seconds = (FEnvironment.Now().toMSecsSinceEpoch() - signal.SeenMs) / 1000;
    QString text = QStringLiteral("Ордер # %1 из таблицы %2 дошёл до итога через %3 с.")
                       .arg(key.first)
                       .arg(TableOf(key.second))
                       .arg(seconds);
    if (!executed.isEmpty())
        text += QStringLiteral(" Исполнены: %1.").arg(Codes(executed));
    if (!rejected.isEmpty())
        text += QStringLiteral(" Отклонены: %1.").arg(Codes(rejected));
    if (!withdrawn.isEmpty())
        text += QStringLiteral(" Сняты: %1.").arg(Codes(withdrawn));
    if (!dropped.isEmpty())
        text += QStringLiteral(" Не отправлены (аварийная остановка): %1.").arg(Codes(dropped));
    return text;
}
