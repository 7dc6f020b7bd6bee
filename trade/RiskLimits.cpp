/*
 * Checks a new order line against the pre-trade limits and builds the operator's texts for a
 * refusal. CheckEntryLine tests the limits that need no memory, in a fixed order, and returns the
 * first one broken. TRiskMemory remembers the lines sent, grouped by their order's part, so
 * CheckDuplicate can find an identical line. NoteSent records each line and lets go of expired
 * groups by walking a time-ordered deque from its front. Numbers in the messages are written with
 * 15 significant digits.
 */
#include "trade/RiskLimits.h"

#include "base/Error.h"
#include "base/LogText.h"
#include "base/OperationLog.h"
#include "base/TextHash.h"
#include "data/Settings.h"
#include "trade/PositionSize.h"

#include <bit>
#include <cmath>

namespace {

QString Number(double value)
{
    // With 15 significant digits, 0.1 prints as 0.1 rather than with binary noise, and very large
    // values switch to exponent form.
    return QString::number(value, 'g', 15);
}

void RequireNumber(const QString& rule, double limit)
{
    // Only NaN gets this far as a bad value: LimitSet treats NaN as set precisely so that the
    // check throws here instead of skipping the limit.
    if (std::isnan(limit))
        throw TError(QStringLiteral("Поле %1 не является числом: лимит не может быть проверен").arg(rule));
}

// The deviation of a price from the last one, in percent of the last.
double DeviationPercent(double price, double last)
{
    // Example: price 105 and last 100 give 5. Callers pass a last price only when it is above 0
    // (see the PriceBand check), so there is no division by zero.
    return std::fabs(price - last) / std::fabs(last) * 100;
}

} // namespace

bool LimitSet(const std::optional<double>& limit)
{
    // An empty, zero or negative limit means no limit. NaN needs its own test because NaN > 0 is
    // false.
    return limit && (std::isnan(*limit) || *limit > 0);
}

std::optional<TRiskRefusal> CheckEntryLine(const TEntryLine& line, const TSecurityLimitsRow& security)
{
    if (LimitSet(line.MaxLoss)) {
        RequireNumber(RiskRule::MaxLoss, *line.MaxLoss);
        // A loss is a negative ProfitLoss. With MaxLoss 500, a ProfitLoss of -500 already refuses,
        // and 500 is reported. Without a ProfitLoss the rule never refuses.
        if (line.ProfitLoss && *line.ProfitLoss <= -*line.MaxLoss)
            return TRiskRefusal{RiskRule::MaxLoss, -*line.ProfitLoss, *line.MaxLoss};
    }
    if (LimitSet(security.MaxLots)) {
        RequireNumber(RiskRule::MaxLots, *security.MaxLots);
        if (line.Lots > *security.MaxLots)
            return TRiskRefusal{RiskRule::MaxLots, line.Lots, *security.MaxLots};
    }
    if (LimitSet(security.MaxValue)) {
        RequireNumber(RiskRule::MaxValue, *security.MaxValue);
        // Without a lot size the value cannot be computed, so the check throws rather than letting
        // the line pass.
        if (!security.LotSize)
            throw TError(QStringLiteral("Поле LotSize не заполнено: лимит MaxValue не может быть проверен"));
        // Example: price 250, 4 lots, lot size 10 give 10000.
        const double value = line.Price * line.Lots * *security.LotSize;
        if (value > *security.MaxValue)
            return TRiskRefusal{RiskRule::MaxValue, value, *security.MaxValue};
    }
    if (LimitSet(security.PriceBand) && line.Last && *line.Last > 0) {
        RequireNumber(RiskRule::PriceBand, *security.PriceBand);
        // A market line's own price is ignored, but a stop trigger still counts. For example, last
        // 100 and stop 97 give 3%.
        double deviation = line.Market ? 0 : DeviationPercent(line.Price, *line.Last);
        if (line.StopPrice)
            deviation = std::max(deviation, DeviationPercent(*line.StopPrice, *line.Last));
        if (deviation > *security.PriceBand)
            return TRiskRefusal{RiskRule::PriceBand, deviation, *security.PriceBand};
    }
    if (LimitSet(security.MaxPosition)) {
        RequireNumber(RiskRule::MaxPosition, *security.MaxPosition);
        // Example: holding 8 lots and adding 3 gives 11, which MaxPosition 10 refuses.
        const double after = line.HeldLots + line.Lots;
        if (after > *security.MaxPosition)
            return TRiskRefusal{RiskRule::MaxPosition, after, *security.MaxPosition};
    }
    return std::nullopt;
}

qint32 ScaledLots(qint32 lots, double multiplier)
{
    // Written as a negated comparison so that NaN fails as well as negative values.
    if (!(multiplier >= 0))
        throw TError(QStringLiteral("Поле Multiplier (%1) должно быть числом не меньше 0").arg(Number(multiplier)));
    // Rounds down before the conversion to whole lots. For example, 7 lots × 1.5 = 10.5 gives 10,
    // and 7 × 0.1 gives 0.
    return WholeLots(std::floor(double(lots) * multiplier));
}

TRiskMemory::TRiskMemory(const TSettings& settings, TOperationLog& log) : FSettings(settings), FLog(log) {}

TRiskMemory::TOrderPart TRiskMemory::OrderPart(const TOrder& line)
{
    // Prices are compared by their bit patterns, so equality is exact: 0.0 and -0.0 are different
    // keys.
    return TOrderPart{line.SecCode, line.ClassCode, line.Operation, std::bit_cast<quint64>(line.Price),
                      std::bit_cast<quint64>(line.StopPrice)};
}

TRiskMemory::TAccountPart TRiskMemory::AccountPart(const TOrder& line)
{
    return TAccountPart{line.ClientCode, line.Quantity};
}

size_t qHash(const TRiskMemory::TOrderPart& key, size_t seed)
{
    // Hashes the same fields that operator== compares, in order, so that equal keys always hash
    // equal.
    size_t state = TextHash::Start ^ seed;
    state = TextHash::Text(state, key.SecCode);
    state = TextHash::Text(state, key.ClassCode);
    state = TextHash::Text(state, key.Operation);
    state = TextHash::Number(state, key.PriceBits);
    return TextHash::Number(state, key.StopPriceBits);
}

size_t qHash(const TRiskMemory::TAccountPart& key, size_t seed)
{
    return TextHash::Number(TextHash::Text(TextHash::Start ^ seed, key.ClientCode), key.Quantity);
}

std::optional<TRiskRefusal> TRiskMemory::CheckDuplicate(const TOrder& line, qint64 nowMs) const
{
    const int window = FSettings.DuplicateMs;
    // A DuplicateMs of 0 or below turns the rule off.
    if (window <= 0)
        return std::nullopt;
    const auto group = FGroups.constFind(OrderPart(line));
    if (group == FGroups.cend())
        return std::nullopt;
    const auto sent = group->SentMs.constFind(AccountPart(line));
    if (sent == group->SentMs.cend())
        return std::nullopt;
    const qint64 elapsed = nowMs - *sent;
    // Example: window 500 and a line sent at 1000. At 1300 it is refused with the value 300; at
    // 1500 it passes. A negative elapsed time, where now is before the noted time, never refuses.
    if (elapsed >= 0 && elapsed < window)
        return TRiskRefusal{RiskRule::DuplicateMs, double(elapsed), double(window)};
    return std::nullopt;
}

void TRiskMemory::NoteSent(const TOrder& line, qint64 nowMs)
{
    const int window = FSettings.DuplicateMs;
    if (window <= 0) {
        // With the rule off, the memory is emptied, so nothing stale refuses once it is turned on
        // again.
        FGroups.clear();
        FNoted.clear();
        return;
    }
    // Groups whose newest line is older than the window can no longer refuse anything:
    // they are let go as time passes (a group noted again since is looked at again then).
    while (!FNoted.empty() && nowMs - FNoted.front().first >= window) {
        const auto group = FGroups.constFind(FNoted.front().second);
        // A group noted again later has a newer entry further back in the deque, so it is kept
        // here and looked at again when that entry reaches the front.
        if (group != FGroups.cend() && nowMs - group->NewestMs >= window)
            FGroups.erase(group);
        FNoted.pop_front();
    }
    TOrderPart part = OrderPart(line);
    TGroup& group = FGroups[part];
    // A new deque entry is added only for a new group or a new millisecond. A fan-out to many
    // accounts within one millisecond adds a single entry.
    if (group.SentMs.isEmpty() || group.NewestMs != nowMs)
        FNoted.emplace_back(nowMs, std::move(part));
    // max keeps NewestMs from moving back if nowMs is earlier than a time already noted.
    group.NewestMs = std::max(group.NewestMs, nowMs);
    // insert replaces the earlier time of the same account's line, so the window counts from its
    // latest send.
    group.SentMs.insert(AccountPart(line), nowMs);
}

void TRiskMemory::NoteNoLastPrice(const QString& ticker)
{
    // Each ticker is logged at most once for the life of this object.
    if (FNoLastLogged.contains(ticker))
        return;
    FNoLastLogged.insert(ticker);
    FLog.AddToLog(NoLastPriceMessage(ticker));
}

QString RiskValueName(const QString& rule)
{
    if (rule == RiskRule::MaxLots)
        return QStringLiteral("лотов в заявке");
    if (rule == RiskRule::MaxValue)
        return QStringLiteral("сумма заявки");
    if (rule == RiskRule::PriceBand)
        return QStringLiteral("отклонение цены от последней (%)");
    if (rule == RiskRule::MaxPosition)
        return QStringLiteral("лотов в позиции после заявки");
    if (rule == RiskRule::MaxLoss)
        return QStringLiteral("убыток клиента");
    if (rule == RiskRule::DuplicateMs)
        return QStringLiteral("мс после такой же заявки");
    if (rule == RiskRule::MaxLinesPerOrder)
        return QStringLiteral("строк в рассылке");
    // A rule not named above gets a generic word.
    return QStringLiteral("значение");
}

QString RefusalMessage(qint64 orderId, const QString& clientCode, const TRiskRefusal& refusal)
{
    return QStringLiteral("Ордер # %1 не отправлен на счет %2: отказ по лимиту %3 - %4 %5, лимит %6.")
        .arg(orderId)
        .arg(LogFragment(clientCode), refusal.Rule, RiskValueName(refusal.Rule), Number(refusal.Value),
             Number(refusal.Limit));
}

QString WholeOrderRefusalMessage(qint64 orderId, const TRiskRefusal& refusal)
{
    return QStringLiteral("Ордер # %1 не отправлен ни на один счет: отказ по лимиту %2 - %3 %4, лимит %5.")
        .arg(orderId)
        .arg(refusal.Rule, RiskValueName(refusal.Rule), Number(refusal.Value), Number(refusal.Limit));
}

QString ZeroMultiplierMessage(qint64 orderId, const QString& clientCode)
{
    return QStringLiteral("Ордер # %1 не отправлен на счет %2: множитель клиента (Multiplier) равен 0.")
        .arg(orderId)
        .arg(LogFragment(clientCode));
}

QString NoLastPriceMessage(const QString& ticker)
{
    return QStringLiteral("Нет последней цены инструмента %1 в таблице tParam: лимит PriceBand к нему не применяется.")
        .arg(LogFragment(ticker));
}
