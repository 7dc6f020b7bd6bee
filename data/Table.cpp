#include "data/Table.h"

#include "base/Error.h"
#include "data/TableSql.h"

#include <algorithm>

// A table's order and the ids of its rows, which reading, refreshing and writing share.

TTable::TTable(TConnection& connection, const QString& tableName, bool readOnly)
    : TDataSet(connection), FTableName(tableName), FReadOnly(readOnly)
{
}

bool TTable::IdIsKey() const
{
    return FPrimaryKey.size() == 1 && FPrimaryKey.first().compare(QLatin1String("id"), Qt::CaseInsensitive) == 0;
}

void TTable::Sort(const QString& column, Qt::SortOrder order)
{
    if (column == FSortColumn && order == FSortOrder)
        return;
    // An open table refuses a name it lacks before it lets go of its rows.
    if (Active() && !column.isEmpty())
        SortField(FieldNames(), column);
    FSortColumn = column;
    FSortOrder = order;
    if (Active()) {
        Close();
        Open();
    }
}

bool TTable::InIdOrder() const
{
    return FSortColumn.isEmpty()
           || (FSortColumn.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0 && FSortOrder == Qt::AscendingOrder);
}

QString TTable::SortField(const QStringList& fieldNames, const QString& column) const
{
    for (const QString& name : fieldNames) {
        if (name.compare(column, Qt::CaseInsensitive) == 0)
            return name;
    }
    throw TError(QStringLiteral("В таблице %1 нет столбца %2.").arg(FTableName, column));
}

QString TTable::OrderBy(const QStringList& fieldNames, bool idTies) const
{
    if (FSortColumn.isEmpty())
        return QString();
    const QString field = SortField(fieldNames, FSortColumn);
    // The direction is one of two fixed words; the column's name is the table's own.
    const QString direction = FSortOrder == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString();
    QString clause = QStringLiteral(" ORDER BY ") + Bracketed(field) + direction;
    if (idTies && field.compare(QLatin1String("id"), Qt::CaseInsensitive) != 0)
        clause += QStringLiteral(", [id]") + direction;
    return clause;
}

bool TTable::JournalOrder() const
{
    return IdIsKey() && HasField(QStringLiteral("id")) && InIdOrder();
}

qint64 TTable::RowId(int row) const
{
    if (Lazy())
        return LazyRows()->Id(row);
    return RowValues(row)[FieldIndex(QStringLiteral("id"))].toLongLong();
}

int TTable::IdPosition(qint64 id, bool* found) const
{
    if (Lazy()) {
        const std::vector<qint64>& ids = LazyRows()->Ids();
        if (!InIdOrder()) {
            const auto place = std::find(ids.cbegin(), ids.cend(), id);
            *found = place != ids.cend();
            return int(place - ids.cbegin());
        }
        const auto place = std::lower_bound(ids.cbegin(), ids.cend(), id);
        *found = place != ids.cend() && *place == id;
        return int(place - ids.cbegin());
    }
    // The first row whose id is not below the one sought, as std::lower_bound finds it.
    const int idColumn = FieldIndex(QStringLiteral("id"));
    int position = 0;
    for (int count = RecordCount(); count > 0;) {
        const int half = count / 2;
        if (RowValues(position + half)[idColumn].toLongLong() < id) {
            position += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    *found = position < RecordCount() && RowValues(position)[idColumn].toLongLong() == id;
    return position;
}
