#pragma once

#include <QString>
#include <QStringList>

class TConnection;

// The transaction number of the entry a booked position came from: the optional column
// trans_id of tClientOpenPositions. With it a withdrawal the terminal confirms takes off
// exactly the row its entry booked for that client; a bridge database without it (an
// Access file, a file made before it) is matched by the position's values instead.
QString EntryTransColumn();

// The statement that adds it to a bridge file just made ("ALTER TABLE ... ADD COLUMN").
QStringList EntryTransColumnSchema();

// Adds it to a SQLite bridge file that lacks it (a file made before it). A file that
// cannot take it (opened read-only, locked) keeps working without it. Nothing is done
// over ODBC: an Access file's columns are its owner's.
void AddMissingEntryTransColumn(TConnection& connection) noexcept;
