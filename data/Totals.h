#pragma once

#include <QtGlobal>
#include <optional>

class TDatMod;

// The totals of the client portfolio (tPortfolio): counts, sums and averages over its
// rows. A total over no row reads 0.
struct TPortfolioTotals {
    int Clients = 0;
    double OpenAssets = 0;
    double Shorts = 0;
    double Longs = 0;
    double CurAssets = 0;
    double OpenAllAssets = 0;
    double CurAllAssets = 0;
    double AverageMargin = 0;
    double AverageCurLeverage = 0;
    double AverageChange = 0;
    double ProfitLoss = 0;
};

// The totals of the securities marked as traded (tSecCode): how many, and the sums of
// their fixed amounts and account shares. A total over no security reads 0.
struct TSecurityTotals {
    int Traded = 0;
    double FixVol = 0;
    double Part = 0;
};

// Each reads its totals afresh through the data module's statement; none while the bridge
// database is not connected. A statement that fails throws TError.
std::optional<TPortfolioTotals> ReadPortfolioTotals(TDatMod& datMod);
std::optional<TSecurityTotals> ReadSecurityTotals(TDatMod& datMod);
