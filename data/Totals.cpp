/*
 * Reads one row of sums and averages from each of two data-module statements and copies its
 * columns into plain totals structs. Each reader checks the bridge connection first, then closes
 * and reopens its statement so the row reflects the data as it is now, and then reads every column
 * by name: counts as integers, the rest as floats.
 */
#include "data/Totals.h"

#include "data/Connection.h"
#include "data/DatMod.h"
#include "data/Query.h"

namespace {

// The statement closed and opened again, so that it reads the rows as they are now.
TQuery& Reopened(TQuery& query)
{
    query.Close();
    query.Open();
    return query;
}

// Reads the named column of the statement's current row as a double; only the count columns use
// AsInteger instead.
double Number(TQuery& query, const char* field)
{
    return query.FieldByName(QLatin1String(field)).AsFloat();
}

} // namespace

std::optional<TPortfolioTotals> ReadPortfolioTotals(TDatMod& datMod)
{
    if (!datMod.conQuikData().Connected())
        return std::nullopt;
    // The statement is reopened on every call, so two calls in a row each query the database
    // again.
    TQuery& sums = Reopened(datMod.qPortfolioSum());
    TPortfolioTotals totals;
    totals.Clients = sums.FieldByName(QStringLiteral("SumId_client")).AsInteger();
    totals.OpenAssets = Number(sums, "SumOpenAssets");
    totals.Shorts = Number(sums, "SumShorts");
    totals.Longs = Number(sums, "Sumlongs");
    totals.CurAssets = Number(sums, "SumCurAssets");
    totals.OpenAllAssets = Number(sums, "SumOpenAllAssets");
    totals.CurAllAssets = Number(sums, "SumCurAllAssets");
    totals.AverageMargin = Number(sums, "AvgMargin");
    totals.AverageCurLeverage = Number(sums, "AvgCurLeverage");
    totals.AverageChange = Number(sums, "AvgChange");
    totals.ProfitLoss = Number(sums, "SumProfitLoss");
    return totals;
}

std::optional<TSecurityTotals> ReadSecurityTotals(TDatMod& datMod)
{
    if (!datMod.conQuikData().Connected())
        return std::nullopt;
    TQuery& sums = Reopened(datMod.qSecCodeSum());
    TSecurityTotals totals;
    totals.Traded = sums.FieldByName(QStringLiteral("SumTraded")).AsInteger();
    totals.FixVol = Number(sums, "SumFixVol");
    totals.Part = Number(sums, "SumPart");
    return totals;
}
