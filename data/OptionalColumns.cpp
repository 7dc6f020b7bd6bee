/*
 * Builds the ALTER TABLE text for one column and, on a connected SQLite file only, runs it for
 * each listed column the table lacks, one at a time so a failure skips just that column.
 */
#include "data/OptionalColumns.h"

#include "data/Connection.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

QString AddColumnStatement(const QString& table, const QString& column, const QString& type)
{
    return QStringLiteral("ALTER TABLE [%1] ADD COLUMN [%2] %3").arg(table, column, type);
}

void AddMissingSqliteColumns(TConnection& connection, const QString& table, const QStringList& columns,
                             const QString& type) noexcept
{
    if (connection.Engine() != TConnection::TEngine::Sqlite || !connection.Connected())
        return;
    // Every exception stops here: the function is noexcept, so one escaping would end the program.
    try {
        const QSqlDatabase database = connection.Database();
        const QSqlRecord record = database.record(table);
        if (record.isEmpty())
            return; // no such table here
        QSqlQuery query(database);
        for (const QString& column : columns) {
            // Present columns are skipped, so calling again adds nothing twice.
            if (record.contains(column))
                continue;
            query.exec(AddColumnStatement(table, column, type)); // a failure leaves this one out
            query.finish();
        }
    } catch (...) {
    }
}
