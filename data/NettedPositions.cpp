#include "data/NettedPositions.h"

#include "data/Query.h"

namespace {

// The signed lots are summed by the database. Access's engine knows no CASE and SQLite
// no IIF, so the sign comes from two selections joined by UNION ALL: the long rows with
// their quantity, the short rows with its negative.
QStringList NettedStatement()
{
    return {QStringLiteral("SELECT code, symbol, [System], SUM(lots) AS net"),
            QStringLiteral("FROM (SELECT code, symbol, [System], quantity AS lots"),
            QStringLiteral("      FROM tClientOpenPositions WHERE [Position] = :long"),
            QStringLiteral("      UNION ALL"),
            QStringLiteral("      SELECT code, symbol, [System], -quantity AS lots"),
            QStringLiteral("      FROM tClientOpenPositions WHERE [Position] = :short) AS signed_lots"),
            QStringLiteral("GROUP BY code, symbol, [System]"),
            QStringLiteral("HAVING SUM(lots) <> 0"),
            QStringLiteral("ORDER BY code, symbol, [System]")};
}

} // namespace

QList<TNettedPosition> ReadNettedPositions(TConnection& bridge)
{
    TQuery query(bridge);
    query.SQL = NettedStatement();
    query.SetParam(QStringLiteral("long"), QStringLiteral("Long"));
    query.SetParam(QStringLiteral("short"), QStringLiteral("Short"));
    query.Open();
    QList<TNettedPosition> netted;
    for (query.First(); !query.Eof(); query.Next()) {
        TNettedPosition position;
        position.Code = query.FieldByName(QStringLiteral("code")).AsString();
        position.Symbol = query.FieldByName(QStringLiteral("symbol")).AsString();
        position.System = query.FieldByName(QStringLiteral("System")).AsString();
        position.Lots = query.FieldByName(QStringLiteral("net")).AsLargeInt();
        netted << position;
    }
    query.Close();
    return netted;
}
