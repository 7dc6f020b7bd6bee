#include "data/HopColumns.h"

#include "data/Connection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString kReport = QStringLiteral("tOrderNumber");

QString AddColumn(const QString& name)
{
    return QStringLiteral("ALTER TABLE [%1] ADD COLUMN [%2] BIGINT").arg(kReport, name);
}

} // namespace

QStringList HopColumns()
{
    return {QStringLiteral("seen_ms"), QStringLiteral("written_ms"), QStringLiteral("accepted_ms"),
            QStringLiteral("done_ms")};
}

QStringList HopColumnsSchema()
{
    QStringList statements;
    for (const QString& name : HopColumns())
        statements << AddColumn(name);
    return statements;
}

void AddMissingHopColumns(TConnection& connection) noexcept
{
    if (connection.Engine() != TConnection::TEngine::Sqlite || !connection.Connected())
        return;
    try {
        const QSqlDatabase database = connection.Database();
        const QSqlRecord record = database.record(kReport);
        if (record.isEmpty())
            return; // no report here
        QSqlQuery query(database);
        for (const QString& name : HopColumns()) {
            if (record.contains(name))
                continue;
            query.exec(AddColumn(name)); // a failure leaves this one out
            query.finish();
        }
    } catch (...) {
    }
}
