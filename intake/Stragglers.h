#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <map>
#include <utility>

class TTradeEvents;
class TOperationLog;
class TSettings;
struct TEnvironment;

// The strategy orders (signals) fanned out in this run, followed until every account's
// transaction has reached a final status: executed, rejected, withdrawn (a withdrawal line
// sent for it), or dropped by the kill switch. A signal still incomplete StragglerSeconds
// after its alert row was read is raised once (log line, box, and a mail when mail is on)
// naming the accounts still waiting, and once more when it completes. A signal's
// accounts refused by a limit or stopped by the kill switch before their line got no
// transaction: they are not waited for. At most SignalsLimit signals are followed; beyond
// that the oldest is let go.
class TStragglers {
public:
    TStragglers(const TSettings& settings, TOperationLog& log, TTradeEvents& events, TEnvironment& environment);

    // A new order's transaction for an account of the signal (order id, filled table),
    // whose alert row was read at seenMs.
    void Sent(qint64 idOrder, bool filled, const QString& code, qint32 transId, qint64 seenMs);
    // A withdrawal line was sent for the signal's account: its transaction is final.
    void WithdrawalSent(qint64 idOrder, bool filled, const QString& code);
    // A result of the terminal stored for a transaction.
    void Answered(qint32 transId, int status);
    // A transaction's line was dropped from the queue by the kill switch: final.
    void Dropped(qint32 transId);
    // A transaction's line was taken back (its bookings failed): it never went out.
    void TakenBack(qint32 transId);
    // On the table tick: raises the signals overdue now.
    void CheckOverdue();

    qsizetype Followed() const { return qsizetype(FSignals.size()); }
    static constexpr qsizetype SignalsLimit = 10000;

private:
    enum class TState { Waiting, Accepted, Executed, Rejected, Withdrawn, Dropped };
    struct TAccount {
        QString Code;
        qint32 TransId = 0;
        TState State = TState::Waiting;
    };
    using TKey = std::pair<qint64, bool>; // order id, filled table
    struct TSignal {
        qint64 SeenMs = 0;
        QList<TAccount> Accounts;
        bool Raised = false;
    };
    static bool Final(TState state) { return state != TState::Waiting && state != TState::Accepted; }
    // Sets the state of the account of that transaction; a signal completed by it is
    // reported (when raised) and let go.
    void Mark(qint32 transId, TState state);
    void CompleteIfDone(std::map<TKey, TSignal>::iterator signal);
    QString OverdueText(const TKey& key, const TSignal& signal, qint64 seconds) const;
    QString CompletedText(const TKey& key, const TSignal& signal) const;

    const TSettings& FSettings;
    TOperationLog& FLog;
    TTradeEvents& FEvents;
    TEnvironment& FEnvironment;
    std::map<TKey, TSignal> FSignals;
    std::map<qint32, TKey> FByTransaction;
};
