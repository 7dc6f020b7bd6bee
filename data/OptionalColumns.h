#pragma once

#include <QString>
#include <QStringList>

class TConnection;

// "ALTER TABLE [table] ADD COLUMN [column] type": how an optional column is added.
QString AddColumnStatement(const QString& table, const QString& column, const QString& type);

// Adds to a SQLite file's table each of the optional columns it lacks (a file made before
// them). A table that is not there, or a file that cannot take a column (opened read-only,
// locked), keeps working without it. Nothing is done over ODBC: an Access file's columns
// are its owner's.
void AddMissingSqliteColumns(TConnection& connection, const QString& table, const QStringList& columns,
                             const QString& type) noexcept;
