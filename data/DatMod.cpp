/*
 * Builds and wires the data module, whose tables and statements each belong to one of its two
 * connections. The constructor gives the fixed statements their texts. It routes the securities
 * table's store and delete hooks to the validation and the edit counter, sends failed grid edits
 * to the error box, and arms the single-shot timer that refreshes the booked tables. After both
 * connections are open, OpenBridgeTables opens the grids' tables. BridgeQuickCheck asks SQLite to
 * verify the bridge file, and ScratchStatement resets the shared statement qQuikData for each use.
 */
#include "data/DatMod.h"

#include "base/Error.h"
#include "data/RiskLimitsData.h"
#include "data/SecurityLimits.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

// The data module itself: its connections, tables and statements, the securities table's
// hooks, and what opens the bridge tables.

TDatMod::TDatMod(TEnvironment& environment)
    : TDatMod(environment, FNoEvents)
{
}

// Members are built in their declaration order, and each connection is declared before its tables
// and statements, so every table and statement is handed a connection that already exists.
TDatMod::TDatMod(TEnvironment& environment, TCoreEvents& events)
    : FEvents(events),
      FEnvironment(environment),
      FtFilledOrders(FconOmega, QStringLiteral("FilledOrders")),
      FtActiveOrders(FconOmega, QStringLiteral("ActiveOrders")),
      FtCanceledOrders(FconOmega, QStringLiteral("CanceledOrders")),
      FtOpenPisitions(FconOmega, QStringLiteral("OpenPositions")),
      FqFilledOrders(FconOmega),
      FqActiveOrders(FconOmega),
      FqCanceledOrders(FconOmega),
      FqUpdateOrderNumber(FconOmega),
      FqLastID(FconOmega),
      FtParam(FconQuikData, QStringLiteral("tParam"), true),
      FtPortfolio(FconQuikData, QStringLiteral("tPortfolio"), true),
      FtSecCode(FconQuikData, QStringLiteral("tSecCode")),
      FtWorkSpaces(FconQuikData, QStringLiteral("tWorkSpaces")),
      FtStrategy(FconQuikData, QStringLiteral("tStrategy")),
      FtOrderNumber(FconQuikData, QStringLiteral("tOrderNumber")),
      FtClients(FconQuikData, QStringLiteral("tclients")),
      FtClientOpenPositions(FconQuikData, QStringLiteral("tClientOpenPositions")),
      FqSecCode(FconQuikData),
      FqSecCodeSum(FconQuikData),
      FqPortfolio(FconQuikData),
      FqPortfolioSum(FconQuikData),
      FqActiveClients(FconQuikData),
      FqExitQty(FconQuikData),
      FqQuikData(FconQuikData),
      FRefusalsTable{RiskRefusalsTable(), RiskRefusalsColumns(), std::nullopt, false},
      FtRiskRefusals(FconQuikData, RiskRefusalsTable(), true),
      FqPortfolioRows(FconQuikData),
      FqBookOrderNumber(FconQuikData),
      FqBookOrderNumberSeen(FconQuikData),
      FqBookOpenPosition(FconQuikData),
      FqBookOpenPositionTrans(FconQuikData),
      FqWithdrawnEntry(FconQuikData)
{
    // Each statement's text is a list of lines, set once here, so later bookings only bind the
    // named values.
    FqBookOrderNumber.SQL = {
        QStringLiteral("INSERT INTO tOrderNumber (trans_id, id_order, filled, code)"),
        QStringLiteral("VALUES (:trans_id, :id_order, :filled, :code)")};
    // Identical to the statement above except for the extra seen_ms column, which holds the time
    // the alert row was read.
    FqBookOrderNumberSeen.SQL = {
        QStringLiteral("INSERT INTO tOrderNumber (trans_id, id_order, filled, code, seen_ms)"),
        QStringLiteral("VALUES (:trans_id, :id_order, :filled, :code, :seen_ms)")};
    // Square brackets quote the columns system, interval and position, as the look-up in qExitQty
    // does.
    FqBookOpenPosition.SQL = {
        QStringLiteral("INSERT INTO tClientOpenPositions"),
        QStringLiteral("(quantity, symbol, code, [system], signal, [interval], workspace, [position])"),
        QStringLiteral("VALUES (:quantity, :symbol, :code, :system, :signal, :interval, :workspace, :position)")};
    FqBookOpenPositionTrans.SQL = {
        QStringLiteral("INSERT INTO tClientOpenPositions"),
        QStringLiteral("(quantity, symbol, code, [system], signal, [interval], workspace, [position], trans_id)"),
        QStringLiteral("VALUES (:quantity, :symbol, :code, :system, :signal, :interval, :workspace, :position, "
                       ":trans_id)")};
    // The client's transactions of the strategy order carrying an exchange number, in the
    // order of their numbers (the report's index by order gives them so): the first is the
    // entry that got it. The table's mark goes in as a literal, as in the withdrawal's own
    // look-up (DeleteWithdrawnPositions sets it).
    FqWithdrawnEntry.SQL = {
        QStringLiteral("SELECT trans_id"),
        QStringLiteral("FROM tOrderNumber"),
        QString(),
        QStringLiteral("ORDER BY trans_id")};
    // Only securities with Traded true are counted and summed, so the footer's totals leave out
    // securities that are not traded.
    FqSecCodeSum.SQL = {
        QStringLiteral("Select Count(Traded) as SumTraded,  Sum(FixVol) as SumFixVol, Sum(Part) as SumPart"),
        QStringLiteral("From tSecCode"),
        QStringLiteral("Where Traded =  True")};
    // No filter: the counts, sums and averages cover every row of tPortfolio.
    FqPortfolioSum.SQL = {
        QStringLiteral("Select Count(id_client) as SumId_client,  Sum(openassets) as SumOpenAssets,"),
        QStringLiteral("Sum(shorts) as SumShorts, Sum(longs) as Sumlongs, Sum(CurAssets) as SumCurAssets,"),
        QStringLiteral("Sum(OpenAllAssets) as SumOpenAllAssets, Sum(CurAllAssets) as SumCurAllAssets,"),
        QStringLiteral("Avg(margin) as AvgMargin, Avg(curLeverage) as AvgCurLeverage,"),
        QStringLiteral("Sum(profitloss) as SumProfitLoss, Avg(change) as AvgChange"),
        QStringLiteral("From tPortfolio")};
    // Only clients whose Active column is true are returned.
    FqActiveClients.SQL = {
        QStringLiteral("SELECT *"),
        QStringLiteral("FROM tClients"),
        QStringLiteral("WHERE [tClients].[Active] = True")};
    // The six named parameters together pick out one booked position.
    FqExitQty.SQL = {
        QStringLiteral("SELECT Quantity"),
        QStringLiteral("FROM tClientOpenPositions"),
        QStringLiteral("WHERE code=:code and symbol=:symbol and system=:system and workspace=:workspace and "
                       "[tClientOpenPositions].[interval] = :interval and [tClientOpenPositions].[position] =:position")};

    // Returning false refuses the store, so the row stays in edit.
    FtSecCode.BeforePost = [this](TTable&) { return tSecCodeBeforePost(); };
    FtSecCode.AfterPost = [this](TTable&) { tSecCodeAfterPost(); };
    // A deletion reuses the after-post hook, so it raises the edit counter and the securities
    // event just as a store does.
    FtSecCode.AfterDelete = [this](TTable&) { tSecCodeAfterPost(); };

    // A cell edited in a grid that cannot be stored is shown to the operator in the
    // standard error box, as a failed command would be; the grid keeps the stored value.
    for (TTable* table : {&FtFilledOrders, &FtActiveOrders, &FtCanceledOrders, &FtOpenPisitions, &FtParam,
                          &FtPortfolio, &FtSecCode, &FtWorkSpaces, &FtStrategy, &FtOrderNumber, &FtClients,
                          &FtClientOpenPositions}) {
        // The table itself is the connection's context, so the handler is disconnected when the
        // table is destroyed and the captured pointer cannot outlive it.
        QObject::connect(table, &TDataSet::EditFailed, table, [this, table](const QString& text) {
            FEnvironment.ReportError(QStringLiteral("Изменение в таблице %1 не сохранено:").arg(table->TableName())
                                     + QStringLiteral("\r\n") + text);
        });
    }

    // The refusals grid is sorted by the column newest_first.
    FtRiskRefusals.Sort(QStringLiteral("newest_first"));

    // Single-shot: starting it again before it fires still yields only one refresh.
    FBookedRefresh.setSingleShot(true);
    QObject::connect(&FBookedRefresh, &QTimer::timeout, &FBookedRefresh, [this] { RefreshBookedTables(); });
}

void TDatMod::OpenBridgeTables()
{
    FtWorkSpaces.Open();
    FtStrategy.Open();
    FtSecCode.Open();
    FtOrderNumber.Open();
    FtClientOpenPositions.Open();
    FtClients.Open();
    // The refusals table is opened only when BookkeepingTableKept finds it or makes it, so a
    // database without it opens no refusals grid.
    if (BookkeepingTableKept(FRefusalsTable))
        FtRiskRefusals.Open();
}

QString TDatMod::BridgeQuickCheck()
{
    if (FconQuikData.Engine() != TConnection::TEngine::Sqlite)
        return {};
    QSqlQuery check(FconQuikData.Database());
    // A failed query returns the driver's error text, which is never empty, so the caller treats
    // the failure as a failed check.
    if (!check.exec(QStringLiteral("PRAGMA quick_check")))
        return check.lastError().text();
    QStringList found;
    while (check.next())
        found << check.value(0).toString();
    // A passing check yields exactly one row, "ok"; any other result, such as two problem rows, is
    // returned as lines joined by CRLF.
    return found == QStringList{QStringLiteral("ok")} ? QString() : found.join(QStringLiteral("\r\n"));
}

bool TDatMod::tSecCodeBeforePost()
{
    // The counter is raised before validation, so a store that is then refused still marks earlier
    // reads as possibly out of date.
    ++FSecuritiesEdits;
    // Only an empty code is refused; blanks are the operator's choice.
    if (FtSecCode.FieldByName(QStringLiteral("SecCode")).AsString().isEmpty()) {
        FEnvironment.ShowMessage(QStringLiteral("Введите данные в поле \"Код в Quik`е\""));
        return false;
    }
    // Values no price can be made with would refuse every order of the security.
    std::optional<qint32> digits;
    const TField digitsField = FtSecCode.FieldByName(QStringLiteral("Digits"));
    // The clamp keeps the cast to qint32 defined; for example, 5e9 becomes 1000000 before the
    // cast.
    if (!digitsField.IsNull()) // narrowed so that a value far out of range stays out of range
        digits = static_cast<qint32>(std::clamp(digitsField.AsFloat(), -1e6, 1e6));
    std::optional<double> slippage;
    const TField slippageField = FtSecCode.FieldByName(QStringLiteral("Slippage"));
    // A null slippage stays absent and is passed on as none, not as zero.
    if (!slippageField.IsNull())
        slippage = slippageField.AsFloat();
    const QString problem = SecurityPriceValuesProblem(digits, slippage);
    // An empty text from SecurityPriceValuesProblem means both values can make a price.
    if (!problem.isEmpty()) {
        FEnvironment.ShowMessage(problem);
        return false;
    }
    return true;
}

void TDatMod::tSecCodeAfterPost()
{
    // Together with the before-post increment, a store that passes raises the counter by two.
    ++FSecuritiesEdits;
    // With the one-argument constructor, FNoEvents receives this call and it does nothing.
    FEvents.SecuritiesChanged();
}

TQuery& TDatMod::ScratchStatement()
{
    // The same statement object is returned each time, so the caller must finish with it before
    // the next ScratchStatement call. Otherwise the earlier text and bound values would be cleared
    // out from under it.
    FqQuikData.Close();
    FqQuikData.Clear();
    FqQuikData.ClearParams();
    return FqQuikData;
}
