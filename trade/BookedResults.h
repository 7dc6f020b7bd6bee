#pragma once

#include <QtGlobal>
#include <compare>
#include <vector>

// The results booked in this run of the transactions still under way, each as its
// transaction, status and order number (-1 for a number that could not be read): a line
// that repeats one of them changes nothing. A transaction's results are forgotten once its
// final result is booked: the report then holds that status, and a line repeating a
// finished transaction is told by its report row (ResultReader), so what is held is
// bounded by the transactions under way, not by the hours the program runs. The results of
// another program's transactions stay, as nothing of them is booked in the report.
// Kept as 16-byte records in one sorted run: transaction numbers grow, so a new record
// mostly goes at the end.
class TBookedResults {
public:
    struct TKey {
        qint32 TransId = 0;
        qint32 Status = 0;
        qint64 OrderNumber = 0;
        auto operator<=>(const TKey& other) const = default;
    };

    bool Contains(const TKey& key) const;
    void Insert(const TKey& key);
    // Forgets every result of the transaction.
    void Forget(qint32 transId);
    qsizetype Size() const { return qsizetype(FKeys.size()); }

private:
    std::vector<TKey> FKeys;
};
