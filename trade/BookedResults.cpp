#include "trade/BookedResults.h"

#include <algorithm>
#include <iterator>

bool TBookedResults::Contains(const TKey& key) const
{
    return std::binary_search(FLatest.cbegin(), FLatest.cend(), key)
        || std::binary_search(FOlder.cbegin(), FOlder.cend(), key);
}

void TBookedResults::Insert(const TKey& key)
{
    if (std::binary_search(FOlder.cbegin(), FOlder.cend(), key))
        return;
    const auto at = std::lower_bound(FLatest.begin(), FLatest.end(), key);
    if (at != FLatest.end() && *at == key)
        return;
    FLatest.insert(at, key);
    if (FLatest.size() < LatestLimit)
        return;
    // Merged into a run of exactly the size needed: the old run is given back whole.
    std::vector<TKey> merged;
    merged.reserve(FOlder.size() + FLatest.size());
    std::merge(FOlder.cbegin(), FOlder.cend(), FLatest.cbegin(), FLatest.cend(), std::back_inserter(merged));
    FOlder.swap(merged);
    FLatest.clear();
}
