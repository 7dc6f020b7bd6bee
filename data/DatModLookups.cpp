/*
 * Each lookup builds its statement on a member query, binds the client's values as parameters, and
 * copies the first row, or every row, into a plain struct in which NULL columns become nullopt.
 * Several lookups first open a grid's table if it is closed. FqQuikData is the same statement the
 * bookkeeping methods rebuild, so a lookup's result must be copied out before another statement is
 * built on it. While FPortfolioKeepDepth is above 0, portfolio lookups read from one snapshot of
 * the whole table. FqExitQty keeps one WHERE clause for this file's read and for DeleteExitQty,
 * and only its first line is swapped between the two.
 */
#include "data/DatMod.h"

#include "data/RiskLimitsData.h"

#include <utility>

// What a dispatch looks up in the bridge database: the security, the client's portfolio,
// the active clients, a booked position, the transaction report.

namespace {

// An exchange order number as the report keeps it (a number, or a text on some bridge
// files): 0 when there is none or it does not read as a number above 0.
qint64 OrderNumberOf(const TField& field)
{
    // NULL gives 0 at once. The text path works like this: " 12345 " gives 12345, while "-5", "0",
    // "12.5" and "abc" all give 0, because toLongLong rejects a fraction and the value must be
    // above 0.
    if (field.IsNull())
        return 0;
    bool ok = false;
    const qint64 value = field.AsString().trimmed().toLongLong(&ok);
    return ok && value > 0 ? value : 0;
}

// A table that is already open is left as it is, with the rows it already shows.
void OpenIfClosed(TTable& table)
{
    if (!table.Active())
        table.Open();
}

// A NULL column becomes nullopt instead of 0, so a missing Digits or LotSize can be told apart
// from a zero. OptionalFloat follows the same rule for floats.
std::optional<qint32> OptionalInteger(TDataSet& dataSet, const QString& column)
{
    const TField field = dataSet.FieldByName(column);
    if (field.IsNull())
        return std::nullopt;
    return field.AsInteger();
}

std::optional<double> OptionalFloat(TDataSet& dataSet, const QString& column)
{
    const TField field = dataSet.FieldByName(column);
    if (field.IsNull())
        return std::nullopt;
    return field.AsFloat();
}

} // namespace

void TDatMod::OpenSecCode(const QString& ticker)
{
    FqSecCode.Close();
    FqSecCode.Clear();
    FqSecCode.Add(QStringLiteral("SELECT *"));
    FqSecCode.Add(QStringLiteral("FROM tSecCode"));
    FqSecCode.Add(QStringLiteral("WHERE Ticker= :ticker"));
    FqSecCode.SetParam(QStringLiteral("ticker"), ticker);
    FqSecCode.Open();
}

std::optional<TSecurityRow> TDatMod::FindSecurity(const QString& ticker)
{
    // FtSecCode is opened only for its grid. The answer itself comes from FqSecCode.
    OpenIfClosed(FtSecCode);
    OpenSecCode(ticker);
    if (FqSecCode.IsEmpty())
        return std::nullopt;
    // Only the first row for the ticker is read. Traded is the one column read directly with
    // AsBoolean instead of through an optional helper.
    FqSecCode.First();
    TSecurityRow row;
    row.SecCode = FqSecCode.FieldByName(QStringLiteral("SecCode")).AsString();
    row.ClassCode = FqSecCode.FieldByName(QStringLiteral("Class_Code")).AsString();
    row.Digits = OptionalInteger(FqSecCode, QStringLiteral("Digits"));
    row.Traded = FqSecCode.FieldByName(QStringLiteral("Traded")).AsBoolean();
    row.Slippage = OptionalFloat(FqSecCode, QStringLiteral("Slippage"));
    row.LotSize = OptionalInteger(FqSecCode, QStringLiteral("LotSize"));
    row.FixVol = OptionalFloat(FqSecCode, QStringLiteral("FixVol"));
    row.Part = OptionalFloat(FqSecCode, QStringLiteral("Part"));
    return row;
}

void TDatMod::OpenPortfolio(const QString& clientCode)
{
    FqPortfolio.Close();
    FqPortfolio.Clear();
    FqPortfolio.Add(QStringLiteral("SELECT *"));
    FqPortfolio.Add(QStringLiteral("FROM tPortfolio"));
    FqPortfolio.Add(QStringLiteral("WHERE id_client= :id_client"));
    FqPortfolio.SetParam(QStringLiteral("id_client"), clientCode);
    FqPortfolio.Open();
}

// Each call unwinds one level, and a call at depth 0 changes nothing. The snapshot is dropped only
// when the last level goes, so nested keeps share one snapshot and the next kept lookup reads the
// table anew.
void TDatMod::ReleasePortfolio() noexcept
{
    if (FPortfolioKeepDepth > 0 && --FPortfolioKeepDepth == 0)
        FKeptPortfolio.reset();
}

const QHash<TNoCaseKey, TPortfolioRow>& TDatMod::KeptPortfolio()
{
    // The snapshot is built on first use while a keep is open, and after that it is returned as it
    // is. Rows written to tPortfolio after it was built are not seen until ReleasePortfolio drops
    // it.
    if (FKeptPortfolio)
        return *FKeptPortfolio;
    FqPortfolioRows.Close();
    FqPortfolioRows.Clear();
    FqPortfolioRows.Add(QStringLiteral("SELECT id_client, CurAllAssets, profitloss"));
    FqPortfolioRows.Add(QStringLiteral("FROM tPortfolio"));
    FqPortfolioRows.Open();
    QHash<TNoCaseKey, TPortfolioRow> rows;
    rows.reserve(FqPortfolioRows.RecordCount());
    FqPortfolioRows.First();
    if (!FqPortfolioRows.Eof()) {
        // The columns are found once; each field reads the current row.
        const TField client = FqPortfolioRows.FieldByName(QStringLiteral("id_client"));
        const TField assets = FqPortfolioRows.FieldByName(QStringLiteral("CurAllAssets"));
        const TField profitLoss = FqPortfolioRows.FieldByName(QStringLiteral("profitloss"));
        for (; !FqPortfolioRows.Eof(); FqPortfolioRows.Next()) {
            if (client.IsNull()) // a statement's "id_client = code" never finds such a row
                continue;
            const TNoCaseKey key{client.AsString()};
            if (rows.contains(key))
                continue; // the first row of a client is the one a statement finds
            rows.insert(key, TPortfolioRow{assets.IsNull() ? std::nullopt : std::optional<double>(assets.AsFloat()),
                                           profitLoss.IsNull() ? std::nullopt
                                                               : std::optional<double>(profitLoss.AsFloat())});
        }
    }
    FqPortfolioRows.Close();
    // emplace stores the hash and returns a reference to it. That reference stays valid until
    // FKeptPortfolio is reset at the last ReleasePortfolio.
    return FKeptPortfolio.emplace(std::move(rows));
}

std::optional<TPortfolioRow> TDatMod::FindPortfolio(const QString& clientCode)
{
    OpenIfClosed(FtPortfolio);
    // While a keep is open, every client is served from one snapshot, read once, instead of one
    // statement per client. Outside a keep, each call queries tPortfolio for that one client.
    if (FPortfolioKeepDepth > 0) {
        const QHash<TNoCaseKey, TPortfolioRow>& rows = KeptPortfolio();
        const auto found = rows.constFind(TNoCaseKey{clientCode});
        if (found == rows.cend())
            return std::nullopt;
        return *found;
    }
    OpenPortfolio(clientCode);
    if (FqPortfolio.IsEmpty())
        return std::nullopt;
    // Only the first row of the client is read. This is the same row the snapshot keeps when a
    // client is listed twice.
    FqPortfolio.First();
    TPortfolioRow row;
    row.CurAllAssets = OptionalFloat(FqPortfolio, QStringLiteral("CurAllAssets"));
    row.ProfitLoss = OptionalFloat(FqPortfolio, QStringLiteral("profitloss"));
    return row;
}

QList<TClientAccount> TDatMod::ActiveClients()
{
    // The clients are taken in full before the first is served: a dispatch running inside
    // another (from a nested message loop) re-opens the same statement.
    QList<TClientAccount> accounts;
    // Three columns of each row are all a dispatch needs; on a SQLite file only they are
    // read (a dispatch to a thousand accounts read seven thousand values for them).
    QVector<QVector<QVariant>> rows;
    // The client's limits come with the codes where the table has their columns.
    const QStringList limits = RiskColumnsFound().Clients;
    // limitOf serves the cursor path, where values holds only the limit columns, indexed like
    // limits and not like names.
    const auto limitOf = [&](const QStringList& names, const QVector<QVariant>& row, const QString& name) {
        const qsizetype at = names.indexOf(name);
        return at < 0 ? std::nullopt : OptionalNumber(row[at]);
    };
    const QStringList names =
        QStringList{QStringLiteral("Code"), QStringLiteral("AccountMicex"), QStringLiteral("AccountFORTS")} + limits;
    // When ReadColumns returns true, each row holds the columns of names in that order. Example:
    // limits {"MaxLoss"} give names Code, AccountMicex, AccountFORTS, MaxLoss, so maxLossAt is 3,
    // multiplierAt is -1, and every client's Multiplier is nullopt.
    if (FqActiveClients.ReadColumns(names, &rows)) {
        accounts.reserve(rows.size());
        // The limits' places are found once for all rows.
        const qsizetype multiplierAt = names.indexOf(QStringLiteral("Multiplier"));
        const qsizetype maxLossAt = names.indexOf(QStringLiteral("MaxLoss"));
        const auto numberAt = [](const QVector<QVariant>& row, qsizetype at) {
            return at < 0 ? std::nullopt : OptionalNumber(row[at]);
        };
        // row[0], row[1] and row[2] are the three account columns, by their place at the front of
        // names.
        for (const QVector<QVariant>& row : std::as_const(rows))
            accounts << TClientAccount{ValueAsString(row[0]), ValueAsString(row[1]), ValueAsString(row[2]),
                                       numberAt(row, multiplierAt), numberAt(row, maxLossAt)};
        return accounts;
    }
    // This fallback runs when ReadColumns returns false: the whole statement is reopened and
    // walked with a cursor.
    FqActiveClients.Close();
    FqActiveClients.Open();
    FqActiveClients.First();
    if (FqActiveClients.Eof())
        return accounts;
    // The columns are found once; each field reads the current row.
    const TField code = FqActiveClients.FieldByName(QStringLiteral("Code"));
    const TField accountMicex = FqActiveClients.FieldByName(QStringLiteral("AccountMicex"));
    const TField accountForts = FqActiveClients.FieldByName(QStringLiteral("AccountFORTS"));
    accounts.reserve(FqActiveClients.RecordCount());
    QList<TField> limitFields;
    for (const QString& name : limits)
        limitFields << FqActiveClients.FieldByName(name);
    // With limits {"MaxLoss"}, values[0] is MaxLoss, and limitOf finds it at index 0 of limits,
    // not at 3. A NULL limit becomes an empty QVariant; any other limit goes to OptionalNumber as
    // its text.
    for (; !FqActiveClients.Eof(); FqActiveClients.Next()) {
        QVector<QVariant> values;
        for (const TField& field : std::as_const(limitFields))
            values << (field.IsNull() ? QVariant() : QVariant(field.AsString()));
        accounts << TClientAccount{code.AsString(), accountMicex.AsString(), accountForts.AsString(),
                                   limitOf(limits, values, QStringLiteral("Multiplier")),
                                   limitOf(limits, values, QStringLiteral("MaxLoss"))};
    }
    return accounts;
}

// These are the six columns of a position's key. The same binding serves the SELECT here and the
// DELETE in DeleteExitQty, because only SQL[0] differs between them.
void TDatMod::SetExitQtyParams(const TPositionKey& key)
{
    FqExitQty.SetParam(QStringLiteral("code"), key.Code);
    FqExitQty.SetParam(QStringLiteral("symbol"), key.Symbol);
    FqExitQty.SetParam(QStringLiteral("system"), key.System);
    FqExitQty.SetParam(QStringLiteral("workspace"), key.Workspace);
    FqExitQty.SetParam(QStringLiteral("interval"), key.Interval);
    FqExitQty.SetParam(QStringLiteral("position"), key.Position);
}

void TDatMod::OpenExitQty(const TPositionKey& key)
{
    // The statement is closed before SQL[0] changes, since that line decides whether the statement
    // reads or deletes.
    FqExitQty.Close();
    FqExitQty.SQL[0] = QStringLiteral("SELECT Quantity");
    SetExitQtyParams(key);
    FqExitQty.Open();
}

// The result is nullopt both when no row matches and when the first row's Quantity is NULL.
std::optional<qint32> TDatMod::FindExitQuantity(const TPositionKey& key)
{
    OpenIfClosed(FtClientOpenPositions);
    OpenExitQty(key);
    if (FqExitQty.IsEmpty())
        return std::nullopt;
    FqExitQty.First();
    return OptionalInteger(FqExitQty, QStringLiteral("Quantity"));
}

void TDatMod::OpenTransaction(int transId)
{
    ScratchStatement();
    FqQuikData.Add(QStringLiteral("SELECT trans_id, id_order, filled, code, order_number, status"));
    FqQuikData.Add(QStringLiteral("FROM tOrderNumber"));
    FqQuikData.Add(QStringLiteral("WHERE trans_id = :trans_id"));
    FqQuikData.SetParam(QStringLiteral("trans_id"), transId);
    FqQuikData.Open();
}

std::optional<TTransactionRow> TDatMod::FindTransaction(int transId)
{
    OpenTransaction(transId);
    if (FqQuikData.IsEmpty())
        return std::nullopt;
    FqQuikData.First();
    TTransactionRow found;
    found.IdOrder = FqQuikData.FieldByName(QStringLiteral("id_order")).AsLargeInt();
    found.Filled = FqQuikData.FieldByName(QStringLiteral("filled")).AsBoolean();
    found.Code = FqQuikData.FieldByName(QStringLiteral("code")).AsString();
    // OrderNumber is 0 when the number is missing or unreadable. Status keeps its constructed
    // value when the column is NULL. FqQuikData is left open after the return.
    found.OrderNumber = OrderNumberOf(FqQuikData.FieldByName(QStringLiteral("order_number")));
    const TField& status = FqQuikData.FieldByName(QStringLiteral("status"));
    if (!status.IsNull())
        found.Status = status.AsInteger();
    return found;
}

void TDatMod::OpenOrderNumbers(qint64 orderId, bool filled, const QString& clientCode)
{
    ScratchStatement();
    FqQuikData.Add(QStringLiteral("SELECT Order_Number"));
    FqQuikData.Add(QStringLiteral("FROM tOrderNumber"));
    // id_order and Filled are written into the statement's text, and only code is bound.
    FqQuikData.Add(QStringLiteral("WHERE id_order = ") + QString::number(orderId) + QStringLiteral(" and Filled=")
                  + (filled ? QStringLiteral("True") : QStringLiteral("False")) + QStringLiteral(" and code= :code"));
    FqQuikData.Add(QStringLiteral("ORDER BY trans_id"));
    FqQuikData.SetParam(QStringLiteral("code"), clientCode);
    FqQuikData.Open();
}

QString TDatMod::LastOrderNumber(qint64 orderId, bool filled, const QString& clientCode)
{
    OpenOrderNumbers(orderId, filled, clientCode);
    if (FqQuikData.IsEmpty())
        return {};
    // The rows come oldest transaction first: the last one was sent last.
    FqQuikData.Last();
    const TField number = FqQuikData.FieldByName(QStringLiteral("order_number"));
    // The result is an empty QString both when no row matches and when the last row's number is
    // NULL.
    return number.IsNull() ? QString() : number.AsString();
}

// Every transaction of the dispatch, oldest trans_id first, for any client. Unlike
// OpenOrderNumbers, both values are bound here. OrderNumber follows the same 0 rule as in
// FindTransaction.
QList<TReportRow> TDatMod::SentTransactions(qint64 orderId, bool filled)
{
    ScratchStatement();
    FqQuikData.Add(QStringLiteral("SELECT trans_id, code, status, order_number"));
    FqQuikData.Add(QStringLiteral("FROM tOrderNumber"));
    FqQuikData.Add(QStringLiteral("WHERE id_order = :id_order and Filled = :filled"));
    FqQuikData.Add(QStringLiteral("ORDER BY trans_id"));
    FqQuikData.SetParam(QStringLiteral("id_order"), orderId);
    FqQuikData.SetParam(QStringLiteral("filled"), filled);
    FqQuikData.Open();
    QList<TReportRow> sent;
    for (FqQuikData.First(); !FqQuikData.Eof(); FqQuikData.Next()) {
        TReportRow row;
        row.TransId = FqQuikData.FieldByName(QStringLiteral("trans_id")).AsInteger();
        row.Code = FqQuikData.FieldByName(QStringLiteral("code")).AsString();
        const TField status = FqQuikData.FieldByName(QStringLiteral("status"));
        if (!status.IsNull())
            row.Status = status.AsInteger();
        row.OrderNumber = OrderNumberOf(FqQuikData.FieldByName(QStringLiteral("order_number")));
        sent << row;
    }
    FqQuikData.Close();
    return sent;
}
