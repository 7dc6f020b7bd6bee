#pragma once

#include "data/BridgeRows.h"
#include "trade/HopStats.h"
#include "trade/ResultLine.h"

#include <QString>
#include <map>
#include <optional>

struct TEnvironment;

// The times of each transaction's hops in this run, stamped on the environment's clock as
// the transaction goes: seen (its alert row read), written (its line in the import file),
// accepted (the terminal's first result line) and done (its final result). The bookings
// write them into the transaction report where it has the columns; here they stay only
// until the transaction is done and counted in the latency: a transaction that never gets
// a final result is forgotten once HeldLimit newer ones are held, so a week's run holds
// no more than that.
class THopRecorder {
public:
    explicit THopRecorder(const TEnvironment& environment);

    // Milliseconds since the Unix epoch (UTC) on the environment's clock.
    qint64 NowMs() const;

    // A transaction's line was queued for an alert row first read at seenMs (0: not read
    // from a row, the time is now). The seen time as kept.
    qint64 Queued(qint32 transId, qint64 seenMs);
    // Its line is in the import file; the first time stays.
    void Written(qint32 transId);
    // A result line of the terminal for it: the first one stamps the accepted time, the
    // first final one (FinalStatus) the done time. The times as they stand, for its
    // booking; a transaction not queued in this run gets its accepted and done times only.
    THopTimes Answered(qint32 transId, int status);
    // Its final result is stored: its hops count in the latency and it is forgotten.
    void Finished(qint32 transId);
    // It never reached the terminal (taken back, dropped): forgotten, counted nowhere.
    void Forget(qint32 transId);

    std::optional<THopTimes> Times(qint32 transId) const;
    qsizetype Held() const { return qsizetype(FTimes.size()); }
    static constexpr qsizetype HeldLimit = 100000;

    // The latency of the transactions finished in the current period, and in the run.
    TLatencySummary PeriodSummary() const { return FPeriod.Summary(); }
    TLatencySummary RunSummary() const { return FRun.Summary(); }
    // The period's log line when `minutes` (above 0) have passed since it began, and the
    // next period begun; none otherwise. A period in which no transaction finished is
    // begun again without a line. With minutes 0 the period is only begun again.
    std::optional<QString> PeriodLine(int minutes);
    // The line of the period so far at exit; none when no transaction finished in it or
    // with minutes 0.
    std::optional<QString> ExitLine(int minutes) const;

private:
    THopTimes& Entry(qint32 transId);
    void StartPeriod();

    const TEnvironment& FEnvironment;
    std::map<qint32, THopTimes> FTimes;
    THopStats FPeriod;
    THopStats FRun;
    qint64 FPeriodStartMs = 0;
};

// "Задержки за 15 мин: прочтение→запись: ..." (a period) or "Задержки за работу: ...".
QString LatencyLogLine(const QString& stretch, const TLatencySummary& summary);
