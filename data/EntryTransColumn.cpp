/*
 * Names the optional trans_id column of tClientOpenPositions and adds it as INTEGER, either by
 * statement to a new file or to an existing SQLite file that lacks it.
 */
#include "data/EntryTransColumn.h"

#include "data/OptionalColumns.h"

namespace {

const QString kPositions = QStringLiteral("tClientOpenPositions");
const QString kType = QStringLiteral("INTEGER");

} // namespace

QString EntryTransColumn()
{
    return QStringLiteral("trans_id");
}

QStringList EntryTransColumnSchema()
{
    return {AddColumnStatement(kPositions, EntryTransColumn(), kType)};
}

void AddMissingEntryTransColumn(TConnection& connection) noexcept
{
    AddMissingSqliteColumns(connection, kPositions, {EntryTransColumn()}, kType);
}
