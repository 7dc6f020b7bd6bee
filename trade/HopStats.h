#pragma once

#include "data/BridgeRows.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <vector>

// The hops of a transaction's road, each from one of its times to a later one.
enum class THop : int {
    SeenWritten = 0,    // the alert row read -> its line in the import file
    WrittenAccepted,    // the line in the file -> the terminal's first result line
    AcceptedDone,       // the first result line -> the final result
    SeenDone,           // the alert row read -> the final result
};
inline constexpr int HopCount = 4;

// The operator's name of a hop, as the log and the About window show it.
QString HopName(THop hop);

// One hop over a stretch of time: how many transactions made it, the 50th and 99th
// percentile and the longest, in milliseconds (0 each when none did).
struct THopSummary {
    qint64 Count = 0;
    qint64 P50 = 0;
    qint64 P99 = 0;
    qint64 Max = 0;
};
using TLatencySummary = std::array<THopSummary, HopCount>;

// The durations of one hop, kept as counts per bucket: whole milliseconds below one
// second, then buckets one percent wide. A week of transactions costs no more memory than
// one: a percentile is exact below a second and at most one percent high above it (never
// above the longest, which is kept exactly).
class THopHistogram {
public:
    void Add(qint64 ms);
    void Clear();
    qint64 Count() const { return FCount; }
    qint64 Max() const { return FMax; }
    // The nearest-rank percentile (fraction from 0 to 1); 0 when empty.
    qint64 Percentile(double fraction) const;
    THopSummary Summary() const;

private:
    static int BucketOf(qint64 ms);
    static qint64 UpperOf(int bucket);
    std::vector<quint32> FCounts;
    qint64 FCount = 0;
    qint64 FMax = 0;
};

// The four hops over one stretch of time.
class THopStats {
public:
    // Adds the hops whose two times are known and in order.
    void Add(const THopTimes& times);
    void Clear();
    bool Empty() const;
    TLatencySummary Summary() const;

private:
    std::array<THopHistogram, HopCount> FHops;
};

// "прочтение→запись: 12 шт., 50% 3 мс, 99% 8 мс, макс. 9 мс; ..." for the four hops.
QString LatencyText(const TLatencySummary& summary);
