/*
 * Turns a transaction's stamped times into durations per hop and reports them. THopStats::Add puts
 * the differences of one THopTimes into four histograms, one per hop. Summary reads each
 * histogram's count, median, 99th percentile and maximum, and LatencyText joins them into one log
 * text labelled by HopName. A histogram's 2800 counters are allocated on its first Add and do not
 * grow.
 */
#include "trade/HopStats.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Whole milliseconds up to here, then buckets one percent wide up to about 35 days; a
// longer hop counts in the last bucket (its exact length stays the maximum).
constexpr int ExactBuckets = 1000;
constexpr int WideBuckets = 1800;
constexpr double Growth = 1.01;

} // namespace

QString HopName(THop hop)
{
    switch (hop) {
    case THop::SeenWritten:
        return QStringLiteral("прочтение→запись");
    case THop::WrittenAccepted:
        return QStringLiteral("запись→ответ Quik");
    case THop::AcceptedDone:
        return QStringLiteral("ответ→итог");
    case THop::SeenDone:
        return QStringLiteral("прочтение→итог");
    }
    // Reached only for a value outside the four hops, which gets an empty name.
    return {};
}

int THopHistogram::BucketOf(qint64 ms)
{
    // A negative duration counts in bucket 0.
    if (ms < ExactBuckets)
        return int(std::max<qint64>(ms, 0));
    // The number of whole 1% steps above one second: 2000 ms gives log(2)/log(1.01) ≈ 69.7, so it
    // lands in bucket 1069.
    const int wide = int(std::log(double(ms) / ExactBuckets) / std::log(Growth));
    return ExactBuckets + std::min(wide, WideBuckets - 1);
}

qint64 THopHistogram::UpperOf(int bucket)
{
    if (bucket < ExactBuckets)
        return bucket;
    // The bucket's upper edge. Bucket 1069 gives ceil(1000·1.01^70) = 2007, so a 2000 ms hop reads
    // as at most 2007 ms.
    return qint64(std::ceil(ExactBuckets * std::pow(Growth, bucket - ExactBuckets + 1)));
}

void THopHistogram::Add(qint64 ms)
{
    // Clear keeps this allocation and only zeroes the counts.
    if (FCounts.empty())
        FCounts.assign(ExactBuckets + WideBuckets, 0);
    ms = std::max<qint64>(ms, 0);
    ++FCounts[size_t(BucketOf(ms))];
    ++FCount;
    FMax = std::max(FMax, ms);
}

void THopHistogram::Clear()
{
    std::fill(FCounts.begin(), FCounts.end(), 0);
    FCount = 0;
    FMax = 0;
}

qint64 THopHistogram::Percentile(double fraction) const
{
    if (FCount == 0)
        return 0;
    // Nearest rank: with 200 durations the 99th percentile is the 198th smallest. The clamp turns
    // fraction 0 into rank 1.
    const qint64 rank = std::clamp<qint64>(qint64(std::ceil(fraction * double(FCount))), 1, FCount);
    qint64 seen = 0;
    for (size_t bucket = 0; bucket < FCounts.size(); ++bucket) {
        seen += FCounts[bucket];
        if (seen >= rank)
            return std::min(UpperOf(int(bucket)), FMax);
    }
    return FMax;
}

THopSummary THopHistogram::Summary() const
{
    return THopSummary{FCount, Percentile(0.50), Percentile(0.99), FMax};
}

void THopStats::Add(const THopTimes& times)
{
    const auto add = [this](THop hop, const std::optional<qint64>& from, const std::optional<qint64>& to) {
        // A hop with a missing time, or whose later time is before the earlier one, is left out
        // rather than counted as 0.
        if (from && to && *to >= *from)
            FHops[size_t(hop)].Add(*to - *from);
    };
    add(THop::SeenWritten, times.Seen, times.Written);
    add(THop::WrittenAccepted, times.Written, times.Accepted);
    add(THop::AcceptedDone, times.Accepted, times.Done);
    add(THop::SeenDone, times.Seen, times.Done);
}

void THopStats::Clear()
{
    for (THopHistogram& hop : FHops)
        hop.Clear();
}

bool THopStats::Empty() const
{
    return std::all_of(FHops.cbegin(), FHops.cend(), [](const THopHistogram& hop) { return hop.Count() == 0; });
}

TLatencySummary THopStats::Summary() const
{
    TLatencySummary summary;
    for (int hop = 0; hop < HopCount; ++hop)
        summary[size_t(hop)] = FHops[size_t(hop)].Summary();
    return summary;
}

QString LatencyText(const TLatencySummary& summary)
{
    QStringList parts;
    for (int hop = 0; hop < HopCount; ++hop) {
        const THopSummary& s = summary[size_t(hop)];
        if (s.Count == 0) {
            parts << QStringLiteral("%1: нет данных").arg(HopName(THop(hop)));
            continue;
        }
        parts << QStringLiteral("%1: %2 шт., 50% %3 мс, 99% %4 мс, макс. %5 мс")
                     .arg(HopName(THop(hop)))
                     .arg(s.Count)
                     .arg(s.P50)
                     .arg(s.P99)
                     .arg(s.Max);
    }
    return parts.join(QStringLiteral("; "));
}
