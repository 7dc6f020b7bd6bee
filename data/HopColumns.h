#pragma once

#include <QStringList>

class TConnection;

// The hop times of every transaction in the transaction report tOrderNumber, each in
// milliseconds since the Unix epoch (UTC): seen_ms (the alert row first read),
// written_ms (its line in the import file), accepted_ms (the terminal's first result
// line) and done_ms (its final result). Every one is optional: a bridge database without
// them keeps the times in memory for the run only.
QStringList HopColumns();

// The statements that add them to a bridge file just made ("ALTER TABLE ... ADD COLUMN").
QStringList HopColumnsSchema();

// Adds to a SQLite bridge file the columns it lacks (a file made before them), each on its
// own. A file that cannot take one (opened read-only, locked) keeps working without it.
// Nothing is done over ODBC: an Access file's columns are its owner's.
void AddMissingHopColumns(TConnection& connection) noexcept;
