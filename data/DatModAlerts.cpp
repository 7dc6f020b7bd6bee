#include "data/DatMod.h"

#include "base/Error.h"

#include <memory>

// The statements over the strategy platform's alert tables: the new rows of a table, its
// last id, whether an order is still active, the order number written back.

qint64 TDatMod::GetLastId(TTable& table)
{
    if (!table.Active())
        return -1;
    // The greatest id is the last row's id in the order the platform adds rows; it is
    // read from the database so that rows added since the last refresh count too.
    TQuery* query = &FqLastID;
    std::unique_ptr<TQuery> other;
    if (&table.Connection() != &FconOmega) {
        other = std::make_unique<TQuery>(table.Connection());
        query = other.get();
    }
    try {
        query->Close();
        query->Clear();
        query->Add(QStringLiteral("SELECT MAX(id) AS LastId"));
        query->Add(QStringLiteral("FROM [") + table.TableName() + QLatin1Char(']'));
        query->Open();
        const qint64 result = query->IsEmpty() ? 0 : query->FieldByName(QStringLiteral("LastId")).AsLargeInt();
        query->Close();
        return result;
    } catch (const std::exception&) {
        query->Close();
        return -1;
    }
}

void TDatMod::OpenNewOrders(TQuery& query, const QString& tableName, qint64 afterId, qint64 upToId)
{
    query.Close();
    query.Clear();
    query.Add(QStringLiteral("SELECT *"));
    query.Add(QStringLiteral("FROM ") + tableName);
    query.Add(QStringLiteral("WHERE id >") + QString::number(afterId) + QStringLiteral(" and id <=") + QString::number(upToId));
    query.Open();
}

void TDatMod::ReadNewOrders(const QString& tableName, qint64 afterId, qint64 upToId,
                            const std::function<void(TDataSet& row)>& eachRow)
{
    TQuery* query = nullptr;
    if (tableName == FtFilledOrders.TableName())
        query = &FqFilledOrders;
    else if (tableName == FtActiveOrders.TableName())
        query = &FqActiveOrders;
    else if (tableName == FtCanceledOrders.TableName())
        query = &FqCanceledOrders;
    else
        throw TError(QStringLiteral("Таблица %1 не является таблицей ордеров.").arg(tableName));
    OpenNewOrders(*query, tableName, afterId, upToId);
    for (query->First(); !query->Eof(); query->Next())
        eachRow(*query);
}

void TDatMod::UpdateOrderNumber(bool filled, qint64 id)
{
    // The column is text: the number goes in as its decimal digits. The numbers are
    // bound, so that one prepared statement per table serves every result line.
    FqUpdateOrderNumber.Close();
    FqUpdateOrderNumber.Clear();
    FqUpdateOrderNumber.Add(filled ? QStringLiteral("UPDATE FilledOrders") : QStringLiteral("UPDATE ActiveOrders"));
    FqUpdateOrderNumber.Add(QStringLiteral("SET [order number] = :order_number"));
    FqUpdateOrderNumber.Add(QStringLiteral("WHERE id = :id"));
    FqUpdateOrderNumber.SetParam(QStringLiteral("order_number"), QString::number(id));
    FqUpdateOrderNumber.SetParam(QStringLiteral("id"), id);
    FqUpdateOrderNumber.ExecSQL();
}

bool TDatMod::ActiveOrderExists(qint64 id)
{
    FqActiveOrders.Close();
    FqActiveOrders.Clear();
    FqActiveOrders.ClearParams();
    FqActiveOrders.Add(QStringLiteral("SELECT ID FROM ActiveOrders"));
    FqActiveOrders.Add(QStringLiteral("WHERE ID = :id"));
    FqActiveOrders.SetParam(QStringLiteral("id"), id);
    FqActiveOrders.Open();
    const bool found = !FqActiveOrders.IsEmpty();
    FqActiveOrders.Close();
    return found;
}
