#include "data/EntryTransColumn.h"

#include "data/Connection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString kPositions = QStringLiteral("tClientOpenPositions");

QString AddColumn()
{
    return QStringLiteral("ALTER TABLE [%1] ADD COLUMN [%2] INTEGER").arg(kPositions, EntryTransColumn());
}

} // namespace

QString EntryTransColumn()
{
    return QStringLiteral("trans_id");
}

QStringList EntryTransColumnSchema()
{
    return {AddColumn()};
}

void AddMissingEntryTransColumn(TConnection& connection) noexcept
{
    if (connection.Engine() != TConnection::TEngine::Sqlite || !connection.Connected())
        return;
    try {
        const QSqlDatabase database = connection.Database();
        const QSqlRecord record = database.record(kPositions);
        if (record.isEmpty() || record.contains(EntryTransColumn()))
            return; // no positions table here, or the column is there
        QSqlQuery query(database);
        query.exec(AddColumn()); // a failure leaves it out
        query.finish();
    } catch (...) {
    }
}
