/*
 * RunForIds chains the others: it runs a prepared query with RunStatement, keeps each value
 * WholeId accepts, and ends with CheckReadToEnd, so a fetch failing midway throws.
 */
#include "data/TableSql.h"

#include "base/Error.h"

#include <QSqlError>
#include <QSqlQuery>
#include <limits>

QString Bracketed(const QString& name)
{
    return QLatin1Char('[') + name + QLatin1Char(']');
}

QVariant IdValue(qint64 id)
{
    // 5 is bound as an int, 3000000000 as a qlonglong.
    if (id >= std::numeric_limits<int>::min() && id <= std::numeric_limits<int>::max())
        return QVariant(int(id));
    return QVariant(qlonglong(id));
}

std::optional<qint64> WholeId(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        // 42.0 gives 42; 42.5 gives none.
        if (number != double(qint64(number)))
            return std::nullopt;
        return qint64(number);
    }
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

void RunStatement(QSqlQuery& query)
{
    if (!query.exec())
        throw TError(query.lastError().text().trimmed());
}

void CheckReadToEnd(QSqlQuery& query)
{
    const QSqlError error = query.lastError();
    // The query is finished before the throw, so a prepared query is left ready for reuse.
    query.finish();
    if (error.isValid())
        throw TError(error.text().trimmed());
}

std::vector<qint64> RunForIds(QSqlQuery& query)
{
    RunStatement(query);
    std::vector<qint64> ids;
    while (query.next()) {
        // An id that is not whole is dropped without an error.
        if (const std::optional<qint64> id = WholeId(query.value(0)))
            ids.push_back(*id);
    }
    CheckReadToEnd(query);
    return ids;
}
