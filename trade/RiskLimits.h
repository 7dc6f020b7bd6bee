#pragma once

#include "data/BridgeRows.h"
#include "trade/Order.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <deque>
#include <optional>

class TOperationLog;
class TSettings;

// The pre-trade limits a new line may break, named as their columns and settings are.
namespace RiskRule {
inline const QString MaxLots = QStringLiteral("MaxLots");
inline const QString MaxValue = QStringLiteral("MaxValue");
inline const QString PriceBand = QStringLiteral("PriceBand");
inline const QString MaxPosition = QStringLiteral("MaxPosition");
inline const QString MaxLoss = QStringLiteral("MaxLoss");
inline const QString DuplicateMs = QStringLiteral("DuplicateMs");
inline const QString MaxLinesPerOrder = QStringLiteral("MaxLinesPerOrder");
} // namespace RiskRule

// A rule a line broke, the value found and the limit.
struct TRiskRefusal {
    QString Rule;
    double Value = 0;
    double Limit = 0;
};

// What an entry line is checked against besides its security's limits.
struct TEntryLine {
    double Lots = 0;
    double Price = 0;                 // the limit price of the line
    std::optional<double> StopPrice;  // the trigger of a stop order
    bool Market = false;              // a market order's price is no limit price
    double HeldLots = 0;              // lots the client holds in the security now
    std::optional<double> ProfitLoss; // of the client's portfolio row; none without one
    std::optional<double> MaxLoss;    // of the client's row
    std::optional<double> Last;       // the security's last price; none without a quote
};

// Whether a limit is set: a value above 0. NaN (a value that is no number) is set, so
// that the check refuses to work with it instead of letting the line pass.
bool LimitSet(const std::optional<double>& limit);

// The first limit the entry line breaks, in the order MaxLoss, MaxLots, MaxValue,
// PriceBand, MaxPosition; none when it breaks none. A line at a limit passes, except that
// a loss at MaxLoss already refuses. The price band is not applied without a last price,
// nor to a market order's price. Throws TError for a limit that is no number, or for
// MaxValue on a security without its lot size.
std::optional<TRiskRefusal> CheckEntryLine(const TEntryLine& line, const TSecurityLimitsRow& security);

// The sized lots scaled by a client's multiplier, rounded down to whole lots. Throws
// TError for a multiplier that is no number or below 0, or lots out of range.
qint32 ScaledLots(qint32 lots, double multiplier);

// The limits that remember earlier lines, for the life of the program: the identical
// lines sent within DuplicateMs, and the securities whose missing last price was logged.
class TRiskMemory {
public:
    TRiskMemory(const TSettings& settings, TOperationLog& log);

    // DuplicateMs refuses a line identical (client, security, operation, quantity, price)
    // to one sent fewer than that many milliseconds before nowMs.
    std::optional<TRiskRefusal> CheckDuplicate(const TOrder& line, qint64 nowMs) const;
    // A line was sent at nowMs.
    void NoteSent(const TOrder& line, qint64 nowMs);
    // Logs once per security that its price band cannot be applied for want of a quote.
    void NoteNoLastPrice(const QString& ticker);

    // What makes two lines the same: the order's part (security, class, operation and
    // prices, by their bits: the same price is the same line) and the account's part
    // (client and quantity). Made of the line's own texts, so a dispatch to a thousand
    // accounts makes no new text for its keys.
    struct TOrderPart {
        QString SecCode;
        QString ClassCode;
        QString Operation;
        quint64 PriceBits = 0;
        quint64 StopPriceBits = 0;
        bool operator==(const TOrderPart& other) const = default;
    };
    struct TAccountPart {
        QString ClientCode;
        qint32 Quantity = 0;
        bool operator==(const TAccountPart& other) const = default;
    };
    friend size_t qHash(const TOrderPart& key, size_t seed);
    friend size_t qHash(const TAccountPart& key, size_t seed);

private:
    static TOrderPart OrderPart(const TOrder& line);
    static TAccountPart AccountPart(const TOrder& line);

    const TSettings& FSettings;
    TOperationLog& FLog;
    // The lines sent, grouped by their order's part: the lines of one fan-out share a
    // group, so the lookup of each account's line stays in a small table the dispatch
    // keeps warm, however many lines the window holds. A group is let go as a whole once
    // its newest line is older than the window.
    struct TGroup {
        qint64 NewestMs = 0;
        QHash<TAccountPart, qint64> SentMs;
    };
    QHash<TOrderPart, TGroup> FGroups;
    // When each group was noted, oldest first: the groups to look at as time passes, so
    // that a dispatch never looks through the whole day's lines.
    std::deque<std::pair<qint64, TOrderPart>> FNoted;
    QSet<QString> FNoLastLogged;
};

// The operator's texts.
QString RiskValueName(const QString& rule);
QString RefusalMessage(qint64 orderId, const QString& clientCode, const TRiskRefusal& refusal);
QString WholeOrderRefusalMessage(qint64 orderId, const TRiskRefusal& refusal);
QString ZeroMultiplierMessage(qint64 orderId, const QString& clientCode);
QString NoLastPriceMessage(const QString& ticker);
