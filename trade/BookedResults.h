#pragma once

#include <QtGlobal>
#include <compare>
#include <vector>

// The results booked in this run, each as its transaction, status and order number (-1 for
// a number that could not be read): a line that repeats one of them changes nothing. Kept
// as 16-byte records in two sorted runs, a large one and a small one of the latest that is
// merged into it now and then: a week of results costs a few megabytes, where a tree of
// them cost three times as much and more.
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
    qsizetype Size() const { return qsizetype(FOlder.size() + FLatest.size()); }

private:
    // How many of the latest results wait before they are merged into the older ones: an
    // insert moves at most this many records, a merge copies the older ones once.
    static constexpr size_t LatestLimit = 4096;

    std::vector<TKey> FOlder;
    std::vector<TKey> FLatest;
};
