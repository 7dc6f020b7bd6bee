/*
 * Keeps booked results in one vector sorted by the key's ordering; binary search finds and places
 * keys, so a duplicate is never stored.
 */
#include "trade/BookedResults.h"

#include <algorithm>
#include <limits>

bool TBookedResults::Contains(const TKey& key) const
{
    return std::binary_search(FKeys.cbegin(), FKeys.cend(), key);
}

void TBookedResults::Insert(const TKey& key)
{
    const auto at = std::lower_bound(FKeys.begin(), FKeys.end(), key);
    if (at != FKeys.end() && *at == key)
        return;
    FKeys.insert(at, key);
}

void TBookedResults::Forget(qint32 transId)
{
    // Keys order by transaction first, so these extreme keys bracket exactly transId's records,
    // whatever their status or number.
    const TKey first{transId, std::numeric_limits<qint32>::min(), std::numeric_limits<qint64>::min()};
    const TKey last{transId, std::numeric_limits<qint32>::max(), std::numeric_limits<qint64>::max()};
    FKeys.erase(std::lower_bound(FKeys.begin(), FKeys.end(), first), std::upper_bound(FKeys.begin(), FKeys.end(), last));
}
