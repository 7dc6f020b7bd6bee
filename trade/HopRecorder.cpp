/*
 * Keeps each transaction's seen, written, accepted and done times in a map of at most HeldLimit
 * entries; Finished moves a done transaction's times into the period and run summaries and drops
 * it, and PeriodLine and ExitLine turn the period summary into log lines.
 */
#include "trade/HopRecorder.h"

#include "base/Environment.h"

THopRecorder::THopRecorder(const TEnvironment& environment) : FEnvironment(environment)
{
    StartPeriod();
}

qint64 THopRecorder::NowMs() const
{
    return FEnvironment.Now().toMSecsSinceEpoch();
}

THopTimes& THopRecorder::Entry(qint32 transId)
{
    const auto found = FTimes.find(transId);
    if (found != FTimes.end())
        return found->second;
    // Bounded: the oldest transaction (numbers grow) gives way to the newest.
    if (qsizetype(FTimes.size()) >= HeldLimit)
        FTimes.erase(FTimes.begin());
    return FTimes[transId];
}

qint64 THopRecorder::Queued(qint32 transId, qint64 seenMs)
{
    THopTimes& times = Entry(transId);
    // The first sighting stays; a seenMs of zero or less takes the present time.
    if (!times.Seen)
        times.Seen = seenMs > 0 ? seenMs : NowMs();
    return *times.Seen;
}

void THopRecorder::Written(qint32 transId)
{
    const auto found = FTimes.find(transId);
    // Only a transaction already held is stamped, and only once.
    if (found != FTimes.end() && !found->second.Written)
        found->second.Written = NowMs();
}

THopTimes THopRecorder::Answered(qint32 transId, int status)
{
    THopTimes& times = Entry(transId);
    const qint64 now = NowMs();
    // Accepted is the first answer of any status; Done is the first final one.
    if (!times.Accepted)
        times.Accepted = now;
    if (FinalStatus(status) && !times.Done)
        times.Done = now;
    return times;
}

void THopRecorder::Finished(qint32 transId)
{
    const auto found = FTimes.find(transId);
    // A transaction not held or not done counts nothing; a done one counts once, as it is erased.
    if (found == FTimes.end() || !found->second.Done)
        return;
    FPeriod.Add(found->second);
    FRun.Add(found->second);
    FTimes.erase(found);
}

void THopRecorder::Forget(qint32 transId)
{
    FTimes.erase(transId);
}

std::optional<THopTimes> THopRecorder::Times(qint32 transId) const
{
    const auto found = FTimes.find(transId);
    if (found == FTimes.end())
        return std::nullopt;
    return found->second;
}

void THopRecorder::StartPeriod()
{
    FPeriod.Clear();
    FPeriodStartMs = NowMs();
}

std::optional<QString> THopRecorder::PeriodLine(int minutes)
{
    if (minutes <= 0) {
        StartPeriod();
        return std::nullopt;
    }
    // With minutes 5, nothing is returned until 300000 ms have passed since the period started;
    // then a line only if something finished, and the period restarts either way.
    if (NowMs() - FPeriodStartMs < qint64(minutes) * 60000)
        return std::nullopt;
    std::optional<QString> line;
    if (!FPeriod.Empty())
        line = LatencyLogLine(QStringLiteral("%1 мин").arg(minutes), FPeriod.Summary());
    StartPeriod();
    return line;
}

std::optional<QString> THopRecorder::ExitLine(int minutes) const
{
    if (minutes <= 0 || FPeriod.Empty())
        return std::nullopt;
    const qint64 elapsedMinutes = (NowMs() - FPeriodStartMs) / 60000;
    return LatencyLogLine(QStringLiteral("%1 мин до выхода").arg(elapsedMinutes), FPeriod.Summary());
}

QString LatencyLogLine(const QString& stretch, const TLatencySummary& summary)
{
    return QStringLiteral("Задержки транзакций за %1: ").arg(stretch) + LatencyText(summary) + QLatin1Char('.');
}
