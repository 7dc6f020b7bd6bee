/*
 * Supplies the four optional millisecond columns of tOrderNumber, either as ADD COLUMN statements
 * for a new bridge file or added where an existing SQLite file lacks them, all with the table and
 * type below.
 */
#include "data/HopColumns.h"

#include "data/OptionalColumns.h"

namespace {

const QString kReport = QStringLiteral("tOrderNumber");
const QString kType = QStringLiteral("BIGINT");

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
        statements << AddColumnStatement(kReport, name, kType);
    return statements;
}

void AddMissingHopColumns(TConnection& connection) noexcept
{
    AddMissingSqliteColumns(connection, kReport, HopColumns(), kType);
}
