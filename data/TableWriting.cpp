#include "data/Table.h"

#include "base/Error.h"
#include "data/Connection.h"
#include "data/SqlValue.h"
#include "data/TableSql.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// Writing through a table: editing, appending and deleting rows, each stored at once.

void TTable::CheckModifiable() const
{
    if (FReadOnly)
        throw TError(QStringLiteral("Таблица %1 открыта только для чтения.").arg(FTableName));
    if (!Active())
        throw TError(QStringLiteral("Таблица %1 закрыта.").arg(FTableName));
}

void TTable::Append()
{
    CheckModifiable();
    if (State() != TState::Browse && !Post())
        return;
    const int row = RecordCount();
    BeginEditing(TState::Insert, QVector<QVariant>(FieldCount()));
    RowInserted(row, EditValues());
    SetCurrent(row);
}

void TTable::Edit()
{
    CheckModifiable();
    if (State() != TState::Browse)
        return;
    if (RecNo() < 0)
        throw TError(QStringLiteral("Таблица %1 пуста.").arg(FTableName));
    BeginEditing(TState::Edit, RowValues(RecNo()));
}

bool TTable::Post()
{
    if (State() != TState::Edit && State() != TState::Insert)
        return true;
    if (BeforePost && !BeforePost(*this))
        return false;
    FJournalPosition.reset(); // as in Delete()
    FReadInFull = true;
    if (State() == TState::Insert)
        Insert();
    else
        Update();
    if (AfterPost)
        AfterPost(*this);
    return true;
}

void TTable::Cancel()
{
    if (State() == TState::Insert) {
        EndEditing();
        const int row = RecNo();
        RowRemoved(row);
        SetCurrent(qMin(row, RecordCount() - 1));
    } else if (State() == TState::Edit) {
        EndEditing();
        RowsChanged(RecNo(), RecNo());
    }
}

void TTable::Delete()
{
    CheckModifiable();
    if (State() == TState::Insert) {
        Cancel();
        return;
    }
    Cancel();
    if (RecNo() < 0)
        throw TError(QStringLiteral("Таблица %1 пуста.").arg(FTableName));
    // Rows changed here are no longer where the journal's reader expects them: the next
    // refresh reads the table in full.
    FJournalPosition.reset();
    FReadInFull = true;
    QVariantList binds;
    const QString condition = RowCondition(QVector<QVariant>(RowValues(RecNo())), binds);
    Execute(QStringLiteral("DELETE FROM ") + Bracketed(FTableName) + condition, binds);
    const int row = RecNo();
    RowRemoved(row);
    // The row that took the deleted row's place is current, or the new last row.
    ReplaceCurrent(qMin(row, RecordCount() - 1));
    if (AfterDelete)
        AfterDelete(*this);
}

QStringList TTable::KeyColumns() const
{
    QStringList key;
    for (const QString& name : FPrimaryKey) {
        if (HasField(name))
            key << FieldNames()[FieldIndex(name)];
    }
    if (key.isEmpty() && HasField(QStringLiteral("id")))
        key << FieldNames()[FieldIndex(QStringLiteral("id"))];
    return key;
}

QString TTable::RowCondition(const QVector<QVariant>& row, QVariantList& binds) const
{
    QStringList key = KeyColumns();
    const bool wholeRow = key.isEmpty();
    if (wholeRow)
        key = FieldNames(); // a table without a key: the row is named by all its values
    QStringList parts;
    for (const QString& column : key) {
        const QVariant value = row.value(FieldIndex(column));
        if (value.isNull()) {
            parts << Bracketed(column) + QStringLiteral(" IS NULL");
        } else {
            parts << Bracketed(column) + QStringLiteral(" = ?");
            binds << value;
        }
    }
    const QString condition = QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
    if (wholeRow) {
        // Two identical rows cannot be told apart; changing both would surprise the operator.
        QSqlQuery count(Connection().Database());
        count.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + Bracketed(FTableName) + condition);
        for (int i = 0; i < binds.size(); ++i)
            count.bindValue(i, SqlValue(binds[i]));
        TConnection::TBusyScope busy(Connection());
        if (!count.exec() || !count.next())
            throw TError(count.lastError().text().trimmed());
        if (count.value(0).toLongLong() != 1)
            throw TError(QStringLiteral("Запись таблицы %1 не найдена или не единственна.").arg(FTableName));
    }
    return condition;
}

int TTable::Execute(const QString& statement, const QVariantList& binds, QVariant* insertedId)
{
    TConnection::TBusyScope busy(Connection());
    QSqlQuery query(Connection().Database());
    if (!query.prepare(statement))
        throw TError(query.lastError().text().trimmed());
    for (int i = 0; i < binds.size(); ++i)
        query.bindValue(i, SqlValue(binds[i]));
    if (!query.exec())
        throw TError(query.lastError().text().trimmed());
    if (insertedId && query.driver()->hasFeature(QSqlDriver::LastInsertId))
        *insertedId = query.lastInsertId();
    return query.numRowsAffected();
}

void TTable::Insert()
{
    const QVector<QVariant> values = EditValues();
    const QVector<bool> changed = EditChanged();
    QStringList columns;
    QStringList marks;
    QVariantList binds;
    for (int i = 0; i < FieldCount(); ++i) {
        if (!changed[i])
            continue; // left to the database: keys it fills, defaults
        columns << Bracketed(FieldNames()[i]);
        marks << QStringLiteral("?");
        binds << values[i];
    }
    const QString statement = columns.isEmpty()
        ? QStringLiteral("INSERT INTO ") + Bracketed(FTableName) + QStringLiteral(" DEFAULT VALUES")
        : QStringLiteral("INSERT INTO ") + Bracketed(FTableName) + QStringLiteral(" (")
            + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    QVariant insertedId;
    Execute(statement, binds, &insertedId);
    PutRow(RecNo(), values);
    EndEditing();
    ReadBackInserted(insertedId, values, changed);
}

void TTable::ReadBackInserted(const QVariant& insertedId, const QVector<QVariant>& stored,
                              const QVector<bool>& changed)
{
    // The database fills the key (and defaults); the row in memory is read back so that
    // the grid and later changes of this row see them.
    if (Lazy()) {
        // The row takes its place among the ids by the id the database gave it.
        std::optional<qint64> id;
        if (KeyColumns().size() == 1 && FieldIndex(KeyColumns().first()) == FIdColumn && insertedId.isValid()
            && !insertedId.isNull())
            id = insertedId.toLongLong();
        const std::vector<qint64>& ids = LazyRows()->Ids();
        if (id && InIdOrder() && (ids.empty() || *id > ids.back())) {
            // The new row is the last in id order, where it was entered: it takes its id in
            // place. Read again instead, the table would reset every grid over it, taking
            // the current cell and the open editor from under the operator's next key.
            LazyRows()->SettlePending(*id);
            RowsChanged(RecNo(), RecNo());
            return;
        }
        ReadAgain(id, stored, changed);
        return;
    }
    const QStringList key = KeyColumns();
    if (key.size() == 1 && insertedId.isValid() && !insertedId.isNull()) {
        TConnection::TBusyScope busy(Connection());
        QSqlQuery query(Connection().Database());
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT * FROM ") + Bracketed(FTableName) + QStringLiteral(" WHERE ")
                      + Bracketed(key.first()) + QStringLiteral(" = ?"));
        query.bindValue(0, insertedId);
        if (query.exec() && query.next() && query.record().count() == FieldCount()) {
            QVector<QVariant> row(FieldCount());
            for (int i = 0; i < FieldCount(); ++i)
                row[i] = query.value(i);
            PutRow(RecNo(), row);
            RowsChanged(RecNo(), RecNo());
            return;
        }
    }
    if (key.isEmpty()) {
        RowsChanged(RecNo(), RecNo());
        return;
    }
    // The driver does not tell the new key: read the table again and find the row with the
    // values just stored, the newest first.
    ReadAgain(std::nullopt, stored, changed);
}

void TTable::ReadAgain(std::optional<qint64> id, const QVector<QVariant>& stored, const QVector<bool>& changed)
{
    const QVector<QVariant> values = stored;
    const QVector<bool> which = changed;
    DisableControls();
    try {
        Close();
        Open();
        bool found = false;
        const int position = id ? IdPosition(*id, &found) : -1;
        if (found) {
            SetCurrent(position);
        } else {
            for (int row = RecordCount() - 1; row >= 0; --row) {
                bool same = true;
                const QVector<QVariant>& candidate = RowValues(row);
                for (int i = 0; i < FieldCount() && same; ++i) {
                    if (which.value(i))
                        same = candidate.value(i).toString() == values.value(i).toString();
                }
                if (same) {
                    SetCurrent(row);
                    break;
                }
            }
        }
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

void TTable::Update()
{
    const QVector<QVariant> values = EditValues();
    const QVector<bool> which = EditChanged();
    QStringList assignments;
    QVariantList binds;
    for (int i = 0; i < FieldCount(); ++i) {
        if (!which[i])
            continue;
        assignments << Bracketed(FieldNames()[i]) + QStringLiteral(" = ?");
        binds << values[i];
    }
    if (!assignments.isEmpty()) {
        QVariantList keyValues;
        const QString condition = RowCondition(QVector<QVariant>(RowValues(RecNo())), keyValues);
        binds += keyValues;
        const int changed = Execute(QStringLiteral("UPDATE ") + Bracketed(FTableName) + QStringLiteral(" SET ")
                                        + assignments.join(QStringLiteral(", ")) + condition,
                                    binds);
        if (changed == 0)
            throw TError(QStringLiteral("Запись таблицы %1 не найдена: её удалили или изменили.").arg(FTableName));
        if (Lazy() && which.value(FIdColumn) && values.value(FIdColumn) != RowValues(RecNo()).value(FIdColumn)) {
            // A row given another id moves among the ids: the table is read again.
            EndEditing();
            ReadAgain(WholeId(values.value(FIdColumn)), values, which);
            return;
        }
        PutRow(RecNo(), values);
    }
    EndEditing();
    RowsChanged(RecNo(), RecNo());
}
