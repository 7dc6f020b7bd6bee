#pragma once

#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

class QSqlQuery;

// What the statements of a table (TTable) share: names, ids as they are bound and as they
// are read, and running a statement with its error as a TError.

// A table or column name as the statements write it: "[name]".
QString Bracketed(const QString& name);

// An id as a statement takes it: a 32-bit number where it fits, for the engines (Jet
// through ODBC) that take no 64-bit parameters.
QVariant IdValue(qint64 id);

// A value read from an id column as a whole number; none for a null, a fraction or a text
// that is not one.
std::optional<qint64> WholeId(const QVariant& value);

// Runs a prepared statement. Throws TError with the driver's message.
void RunStatement(QSqlQuery& query);

// The last error of a query that read to its end: next() ends on a failed fetch too.
// Throws TError with the driver's message.
void CheckReadToEnd(QSqlQuery& query);

// Runs a statement that reads one column of ids and returns the whole ones, in order.
std::vector<qint64> RunForIds(QSqlQuery& query);
