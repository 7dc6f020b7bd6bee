#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <optional>

class TConnection;

// A strategy order (a signal) as the transaction report knows it: the alert row's id and
// its table (FilledOrders when filled, else ActiveOrders). Packed into one number, so that
// a grid's rows can be held by it: id * 2 + filled.
struct TSignalKey {
    qint64 IdOrder = 0;
    bool Filled = false;

    qint64 Packed() const { return IdOrder * 2 + (Filled ? 1 : 0); }
    static TSignalKey Unpacked(qint64 packed) { return {packed >> 1, (packed & 1) != 0}; }
    friend bool operator==(const TSignalKey&, const TSignalKey&) = default;
};

// What became of a signal's accounts, each account counted once per count. A withdrawal
// names the same strategy order, table and client as the new order it withdraws, and the
// terminal answers it with that order's exchange number: of an account's rows, a later one
// carrying the number of an earlier one is a withdrawal, as the kill switch reads the
// report too; a later one not answered yet is taken for a withdrawal until its number
// comes (the report does not tell which kind of line was sent).
struct TSignalCounts {
    int Accounts = 0;  // clients the signal was fanned out to: sent or refused by a limit
    int Sent = 0;      // new orders written to the import file
    int Accepted = 0;  // new orders the terminal took (status 0, 1 or 3)
    int Executed = 0;  // new orders executed (status 3)
    int Rejected = 0;  // new orders refused by the terminal (status 2 and above, but 3)
    int Refused = 0;   // accounts refused by a pre-trade limit: no transaction
    int Withdrawn = 0; // accounts whose withdrawal the terminal executed
    int Waiting = 0;   // transactions (new or withdrawal) without a final status yet
};

// One row of the signals grid: the counts, the earliest moment its alert row was read and
// the slowest account's time of each hop (milliseconds). The times are none on a bridge
// database without the hop columns, or while no account has made that hop.
struct TSignalRow {
    TSignalKey Key;
    TSignalCounts Counts;
    std::optional<qint64> SeenMs;
    std::optional<qint64> SlowestWriteMs;  // alert row read -> line in the import file
    std::optional<qint64> SlowestAcceptMs; // line in the file -> the terminal's first answer
    std::optional<qint64> SlowestDoneMs;   // first answer -> final answer
};

// One transaction of a signal's account, or an account's refusal by a limit (no
// transaction: TransId 0, Refusal set).
struct TSignalAccountRow {
    QString Code;
    qint32 TransId = 0;
    bool Withdrawal = false;
    std::optional<int> Status; // none before the terminal answered
    qint64 OrderNumber = 0;
    QString TransName;
    QString Description;
    QString Refusal; // the limit that refused the account
    std::optional<qint64> SeenMs, WrittenMs, AcceptedMs, DoneMs;
};

// The bridge database's view of the signals: which ones this run handled, and for a set
// of them their counts in one aggregate statement over the transaction report (GROUP BY),
// with the refusals of the pre-trade limits. The statements use the report's index by
// strategy order, so a refresh costs the rows of the signals asked for, not the report's
// size; new signals are found past the last report row seen (its id).
class TSignalReport {
public:
    explicit TSignalReport(TConnection& bridge) : FBridge(bridge) {}

    // The signals that appeared since the last call, in the order of their first
    // transaction (or refusal). The first call on a connection takes the rows there as
    // earlier runs': of them only the signals still waiting for a final status come.
    // Throws TError when a statement fails.
    QList<TSignalKey> NewSignals();
    // The counts of these signals (at most one statement; empty keys, none); a signal
    // without a row anywhere is left out. Throws TError.
    QList<TSignalRow> Aggregate(const QList<TSignalKey>& keys);
    // The transactions of a signal's accounts and its refusals, by client, oldest first.
    QList<TSignalAccountRow> Accounts(const TSignalKey& key);

    // Whether the report has the hop columns (read once per opening of the connection).
    bool HasHopColumns();
    // Whether the bridge database holds the limits' refusals table.
    bool HasRefusals();

private:
    void LearnDatabase();

    TConnection& FBridge;
    quint64 FSession = 0;
    bool FHops = false;
    bool FRefusals = false;
    bool FStarted = false;
    qint64 FLastReportId = 0;
    qint64 FLastRefusalId = 0;
    QSet<qint64> FKnown; // the packed keys found so far
};

// What the alert row of a signal says: its symbol, its wording (the order's text) and when
// the platform placed it.
struct TAlertSummary {
    QString Symbol;
    QString Wording;
    QDateTime Placed;
};

// The alert rows of these ids in FilledOrders (filled) or ActiveOrders; an id whose row is
// gone (the platform moves a filled or cancelled order out of ActiveOrders) is left out.
// Throws TError.
QHash<qint64, TAlertSummary> ReadAlertSummaries(TConnection& alerts, bool filled, const QList<qint64>& ids);
