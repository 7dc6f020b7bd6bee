/*
 * Reads per-security risk limits and client positions from the database reached through
 * FconQuikData, and records refused orders there. RiskColumnsFound caches, once per connection
 * session, which of the optional risk columns the tSecCode and tclients tables really have.
 * FindSecurityLimits selects only those columns and turns their text into numbers through
 * OptionalNumber. It looks up the last price in tParam only when a positive price band is set.
 * HeldLots sums quantities per client code for a symbol, HeldLotsBound sums only the positive
 * quantities, and RecordRefusal appends a row to the refusals table when that table is kept.
 */
#include "data/RiskLimitsData.h"

#include "data/DatMod.h"
#include "data/RiskColumns.h"

#include <QSqlDatabase>
#include <QSqlRecord>
#include <cmath>
#include <limits>

QString RiskRefusalsTable()
{
    return QStringLiteral("tRiskRefusals");
}

QString RiskRefusalsColumns()
{
    // A parenthesised column list that follows a table name. newest_first holds the negated time
    // in milliseconds, so an ascending sort puts the newest refusal first.
    return QStringLiteral("(id INTEGER PRIMARY KEY AUTOINCREMENT, ddate DATETIME, id_order INTEGER, "
                          "alert_table TEXT COLLATE NOCASE, code TEXT COLLATE NOCASE, rule TEXT COLLATE NOCASE, "
                          "rule_value DOUBLE, rule_limit DOUBLE, newest_first BIGINT)");
}

// Three outcomes: a null or invalid value, or blank text, gives none; "12.5" gives 12.5; text such
// as "abc" gives NaN. A present but unreadable value therefore stays apart from an absent one.
std::optional<double> OptionalNumber(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok && value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())
        return std::nullopt; // an empty text is an empty value
    return ok ? number : std::numeric_limits<double>::quiet_NaN();
}

namespace {

// A lot size as sizing reads it: none when empty or no whole number of 32 bits.
std::optional<qint32> OptionalWhole(const std::optional<double>& number)
{
    // For example, 10.0 gives 10, while 10.5, NaN, infinity and 3e9 (beyond 2147483647) all give
    // none.
    if (!number || !std::isfinite(*number) || *number != std::trunc(*number)
        || std::fabs(*number) > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return qint32(*number);
}

} // namespace

const TDatMod::TRiskColumnsFound& TDatMod::RiskColumnsFound()
{
    // The cache holds as long as the connection's session number matches the cached one; a
    // different session reads the table records again.
    const quint64 session = FconQuikData.Session();
    if (FRiskColumns.Session == session)
        return FRiskColumns;
    // The old lists are cleared before refilling, so no name found in an earlier session survives.
    FRiskColumns = TRiskColumnsFound{session, {}, {}};
    const QSqlDatabase database = FconQuikData.Database();
    const QSqlRecord securities = database.record(QStringLiteral("tSecCode"));
    const QSqlRecord clients = database.record(QStringLiteral("tclients"));
    for (const TRiskColumn& column : RiskColumns()) {
        // Each risk column belongs to tSecCode or, otherwise, to tclients. It is kept only when
        // that table's record contains its name.
        const bool ofSecurities = column.Table == QLatin1String("tSecCode");
        if ((ofSecurities ? securities : clients).contains(column.Name))
            (ofSecurities ? FRiskColumns.Securities : FRiskColumns.Clients) << column.Name;
    }
    return FRiskColumns;
}

std::optional<TSecurityLimitsRow> TDatMod::FindSecurityLimits(const QString& ticker)
{
    const QStringList limits = RiskColumnsFound().Securities;
    // A database without any risk column gives no limits at all, even when LotSize is filled.
    if (limits.isEmpty())
        return std::nullopt;
    TQuery query(FconQuikData);
    // The spliced column names come from RiskColumns, checked against the table; the ticker is
    // bound as a parameter.
    query.Add(QStringLiteral("SELECT SecCode, LotSize, ") + limits.join(QStringLiteral(", ")));
    query.Add(QStringLiteral("FROM tSecCode"));
    query.Add(QStringLiteral("WHERE Ticker= :ticker"));
    query.SetParam(QStringLiteral("ticker"), ticker);
    query.Open();
    // An unknown ticker gives none; with several matching rows, only the first is read.
    if (query.IsEmpty())
        return std::nullopt;
    query.First();
    const auto number = [&](const QString& column) -> std::optional<double> {
        // A limit column the database lacks reads as none instead of being asked of the query;
        // LotSize is always selected.
        if (!limits.contains(column) && column != QLatin1String("LotSize"))
            return std::nullopt;
        const TField field = query.FieldByName(column);
        // The value is read as text so that blank text counts as none and other text as NaN,
        // through OptionalNumber.
        return field.IsNull() ? std::nullopt : OptionalNumber(field.AsString());
    };
    TSecurityLimitsRow row;
    row.LotSize = OptionalWhole(number(QStringLiteral("LotSize")));
    row.MaxLots = number(QStringLiteral("MaxLots"));
    row.MaxValue = number(QStringLiteral("MaxValue"));
    row.PriceBand = number(QStringLiteral("PriceBand"));
    row.MaxPosition = number(QStringLiteral("MaxPosition"));
    // SecCode is read before Close, while the row is still open; tParam is matched on it, not on
    // the ticker.
    const QString secCode = query.FieldByName(QStringLiteral("SecCode")).AsString();
    query.Close();
    // The last price matters only to a price band.
    if (row.PriceBand && *row.PriceBand > 0) {
        // A band that is zero, negative or NaN fails the test above, so Last stays unset.
        TQuery quote(FconQuikData);
        quote.Add(QStringLiteral("SELECT last"));
        quote.Add(QStringLiteral("FROM tParam"));
        quote.Add(QStringLiteral("WHERE code= :code"));
        quote.SetParam(QStringLiteral("code"), secCode);
        quote.Open();
        if (!quote.IsEmpty()) {
            quote.First();
            const TField last = quote.FieldByName(QStringLiteral("last"));
            if (!last.IsNull())
                row.Last = last.AsFloat();
        }
        quote.Close();
    }
    return row;
}

// Rows of one client code add up, with codes compared without letter case: 5 and -2 give 3. A row
// with a null code or quantity is skipped on both paths.
QHash<TNoCaseKey, qint64> TDatMod::HeldLots(const QString& symbol)
{
    TQuery query(FconQuikData);
    query.Add(QStringLiteral("SELECT code, quantity"));
    query.Add(QStringLiteral("FROM tClientOpenPositions"));
    query.Add(QStringLiteral("WHERE symbol= :symbol"));
    query.SetParam(QStringLiteral("symbol"), symbol);
    QHash<TNoCaseKey, qint64> held;
    // On a SQLite file the two columns are read straight from the statement: a desk of a
    // thousand clients holds a thousand rows, which a data set would copy first.
    QVector<QVector<QVariant>> rows;
    if (query.ReadColumns({QStringLiteral("code"), QStringLiteral("quantity")}, &rows)) {
        held.reserve(rows.size());
        for (const QVector<QVariant>& row : std::as_const(rows)) {
            if (!row[0].isNull() && !row[1].isNull())
                held[TNoCaseKey{ValueAsString(row[0])}] += row[1].toLongLong();
        }
        return held;
    }
    // If the columns could not be read directly, the rows come through an opened data set.
    query.Open();
    query.First();
    if (!query.Eof()) {
        const TField code = query.FieldByName(QStringLiteral("code"));
        const TField quantity = query.FieldByName(QStringLiteral("quantity"));
        for (; !query.Eof(); query.Next()) {
            if (code.IsNull() || quantity.IsNull())
                continue;
            held[TNoCaseKey{code.AsString()}] += quantity.AsLargeInt();
        }
    }
    query.Close();
    return held;
}

// Only positive quantities are summed, so short rows do not offset long ones: rows 5, -2 and 3
// give 8.
qint64 TDatMod::HeldLotsBound(const QString& symbol)
{
    TQuery query(FconQuikData);
    query.Add(QStringLiteral("SELECT SUM(quantity) AS held"));
    query.Add(QStringLiteral("FROM tClientOpenPositions"));
    query.Add(QStringLiteral("WHERE symbol= :symbol AND quantity > 0"));
    query.SetParam(QStringLiteral("symbol"), symbol);
    query.Open();
    query.First();
    const TField held = query.FieldByName(QStringLiteral("held"));
    // With no positive row, SUM yields NULL, and the bound is 0.
    const qint64 bound = query.Eof() || held.IsNull() ? 0 : held.AsLargeInt();
    query.Close();
    return bound;
}

void TDatMod::RecordRefusal(const TRefusalRow& refusal)
{
    // When the refusals table is not kept, nothing is written and nothing is shown.
    if (!BookkeepingTableKept(FRefusalsTable))
        return;
    TQuery query(FconQuikData);
    query.Add(QStringLiteral("INSERT INTO ") + RiskRefusalsTable()
              + QStringLiteral(" (ddate, id_order, alert_table, code, rule, rule_value, rule_limit, newest_first)"));
    query.Add(QStringLiteral("VALUES (:ddate, :id_order, :alert_table, :code, :rule, :rule_value, :rule_limit, "
                             ":newest_first)"));
    query.SetParam(QStringLiteral("ddate"), refusal.Time);
    query.SetParam(QStringLiteral("id_order"), refusal.IdOrder);
    // The alert table is named by the refusal's Filled flag.
    query.SetParam(QStringLiteral("alert_table"),
                   refusal.Filled ? QStringLiteral("FilledOrders") : QStringLiteral("ActiveOrders"));
    query.SetParam(QStringLiteral("code"), refusal.Code);
    query.SetParam(QStringLiteral("rule"), refusal.Rule);
    query.SetParam(QStringLiteral("rule_value"), refusal.Value);
    query.SetParam(QStringLiteral("rule_limit"), refusal.Limit);
    // The grid orders by it: the newest refusal first (those of one moment as recorded).
    query.SetParam(QStringLiteral("newest_first"), -refusal.Time.toMSecsSinceEpoch());
    query.ExecSQL();
    ShowBooked(FRefusalsBooked);
}
