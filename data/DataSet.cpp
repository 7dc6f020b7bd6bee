/*
 * Keeps a data set's rows, either all in memory or as ids whose rows are read as needed, tracks
 * the current row and any edit, and tells the bound model and views of each change. Open and Close
 * swap the whole row store inside ResetViews, so the model sees one reset. The Row* helpers wrap
 * single changes in the model's insert, remove and dataChanged signals. A freeze counter set by
 * DisableControls holds back these signals and the current-row signal, and EnableControls replays
 * them once. Moving posts a pending edit first, and the base class throws on every editing call.
 */
#include "data/DataSet.h"

#include "base/Error.h"
#include "data/Connection.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

// The data set: its rows, its current row, moving, and what it tells its views.

namespace {

// A cell equals a searched value: text without regard to case, numbers by value.
bool SameValue(const QVariant& cell, const QVariant& wanted)
{
    // Null matches only null: a null cell against 5 is false, and null against null is true.
    if (cell.isNull() || wanted.isNull())
        return cell.isNull() && wanted.isNull();
    // The searched value's type picks the comparison, so "abc" finds a cell holding "ABC".
    if (IsTextValue(wanted))
        return QString::compare(cell.toString(), wanted.toString(), Qt::CaseInsensitive) == 0;
    if (IsNumberValue(wanted)) {
        bool ok = false;
        const double number = cell.toDouble(&ok);
        return ok && number == wanted.toDouble();
    }
    // Other types, such as dates, compare by QVariant equality.
    return cell == wanted;
}

} // namespace

TDataSet::TDataSet(TConnection& connection)
    : FConnection(connection), FModel(*this)
{
    // Paired with Detach in the destructor for the data set's whole lifetime.
    FConnection.Attach(this);
}

TDataSet::~TDataSet()
{
    FConnection.Detach(this);
}

void TDataSet::ResetViews(const std::function<void()>& change)
{
    // While frozen, the model is already inside the reset that DisableControls began and
    // EnableControls ends, so the change just runs.
    if (FFrozen > 0) {
        change();
        return;
    }
    FModel.beginResetModel();
    // The reset is ended on failure too, so the model is not left in the middle of a reset when
    // the exception leaves.
    try {
        change();
    } catch (...) {
        FModel.endResetModel();
        throw;
    }
    FModel.endResetModel();
}

void TDataSet::Open()
{
    // Opening an open data set keeps its rows and its current row.
    if (Active())
        return;
    ResetViews([this] {
        try {
            // A failed fetch leaves the data set Inactive and empty, as if never opened, before
            // the error leaves ResetViews.
            Fetch();
        } catch (...) {
            FFieldNames.clear();
            FRows.clear();
            FLazy.reset();
            FState = TState::Inactive;
            FCurrent = -1;
            throw;
        }
        FState = TState::Browse;
        // An empty result starts at Eof.
        FEof = IsEmpty();
    });
    // Runs after the reset, so views hear of the current row from a model whose rows are in place:
    // row 0, or -1 when there are no rows.
    SetCurrent(IsEmpty() ? -1 : 0);
}

void TDataSet::Close()
{
    if (!Active())
        return;
    // Rows read next time are no longer the ones RefreshTable read, so its stamp and mark are
    // dropped.
    FRefreshStamp.reset();
    FReadByRefresh = false;
    ResetViews([this] {
        FState = TState::Inactive;
        FRows.clear();
        FLazy.reset();
        FFieldNames.clear();
        FEditValues.clear();
        FEditChanged.clear();
        FEof = true;
    });
    SetCurrent(-1);
}

void TDataSet::Load(QSqlQuery& query)
{
    // Column names come from the statement's record, so a result with no rows still has its
    // fields.
    const QSqlRecord record = query.record();
    FFieldNames.clear();
    for (int i = 0; i < record.count(); ++i)
        FFieldNames << record.fieldName(i);
    FRows.clear();
    FLazy.reset();
    const int columns = int(FFieldNames.size());
    // Every row is read now, and each holds one value per column in record order.
    while (query.next()) {
        QVector<QVariant> row(columns);
        for (int i = 0; i < columns; ++i)
            row[i] = query.value(i);
        FRows.append(std::move(row));
    }
    // next() also ends on a failed fetch (a locked file, a dropped link): rows read until
    // then are not all the rows, and the caller must not take them as such.
    if (query.lastError().isValid()) {
        FRows.clear();
        throw TError(query.lastError().text());
    }
}

void TDataSet::Load(QStringList fieldNames, QVector<QVector<QVariant>> rows)
{
    // Rows are taken as given; CellValue reads a column past the end of a short row as null,
    // through QVector::value.
    FFieldNames = std::move(fieldNames);
    FRows = std::move(rows);
    FLazy.reset();
}

void TDataSet::LoadLazy(QStringList fieldNames, std::vector<qint64> ids, int idColumn, TLazyRows::TFetch fetch)
{
    FRows.clear();
    // Only ids are held; fieldNames.size() is taken before the names are moved into FFieldNames.
    FLazy = std::make_unique<TLazyRows>(std::move(ids), int(fieldNames.size()), idColumn, std::move(fetch));
    FFieldNames = std::move(fieldNames);
}

QVariant TDataSet::CellValue(int row, int column) const
{
    // An out-of-range cell reads as null, so a view asking past the end gets an empty answer.
    if (row < 0 || row >= RecordCount() || column < 0 || column >= FFieldNames.size())
        return QVariant();
    // The current row in Edit or Insert shows its edited values, not the stored ones.
    if (row == FCurrent && (FState == TState::Edit || FState == TState::Insert))
        return FEditValues.value(column);
    if (!FLazy)
        return FRows[row].value(column);
    // Asked by a view while a statement of the connection runs (a paint served inside a
    // database call): the row is read when it is asked for again.
    if (FConnection.Busy() && !FLazy->Held(FLazy->Id(row)) && !FLazy->IsPending(row))
        return QVariant();
    try {
        return FLazy->Row(row).value(column);
    } catch (...) {
        // A view asking must get an answer, and the next refresh tells of the failure.
        return QVariant();
    }
}

const QVector<QVariant>& TDataSet::RowValues(int row) const
{
    if (!FLazy)
        return FRows.at(row);
    return FLazy->Row(row);
}

void TDataSet::PutRow(int row, const QVector<QVariant>& values)
{
    // Replaces the values in whichever store holds the rows; views are not told here, which
    // RowsChanged does.
    if (FLazy)
        FLazy->Put(row, values);
    else
        FRows[row] = values;
}

void TDataSet::SetCurrent(int row)
{
    // Sends no signal for the same row; ReplaceCurrent is for when the row under that number
    // changed.
    if (row == FCurrent)
        return;
    FCurrent = row;
    // Views told of the current row while frozen could ask a model in the middle of its
    // reset; they hear of it once released.
    if (FFrozen > 0)
        FCurrentMoved = true;
    else
        emit CurrentRowChanged(row);
}

void TDataSet::ReplaceCurrent(int row)
{
    // Unlike SetCurrent, this signals even when the number is unchanged.
    FCurrent = row;
    if (FFrozen > 0)
        FCurrentMoved = true;
    else
        emit CurrentRowChanged(row);
}

void TDataSet::BeginEditing(TState state, QVector<QVariant> values)
{
    // The flags are sized from values before the values are moved.
    FEditChanged = QVector<bool>(values.size(), false);
    FEditValues = std::move(values);
    FState = state;
}

void TDataSet::EndEditing()
{
    FState = TState::Browse;
    FEditValues.clear();
    FEditChanged.clear();
}

void TDataSet::RowsChanged(int first, int last)
{
    // Skipped while frozen, since the closing reset covers it, for no current row (-1), and with
    // no columns, where index() would give no valid cell.
    if (FFrozen == 0 && first >= 0 && FieldCount() > 0)
        emit FModel.dataChanged(FModel.index(first, 0), FModel.index(last, FieldCount() - 1));
}

void TDataSet::RowInserted(int row, const QVector<QVariant>& values)
{
    if (FFrozen == 0)
        FModel.beginInsertRows(QModelIndex(), row, row);
    // In Insert state, a row appended at the end has no id yet, so the lazy store keeps its values
    // as pending; any other insert is named by its "id" column.
    if (!FLazy)
        FRows.insert(row, values);
    else if (row == RecordCount() && FState == TState::Insert)
        FLazy->AppendPending(values); // no id yet
    else
        FLazy->Insert(row, {values.value(FieldIndex(QStringLiteral("id"))).toLongLong()});
    if (FFrozen == 0)
        FModel.endInsertRows();
}

void TDataSet::RowIdsInserted(int row, const std::vector<qint64>& ids)
{
    // With no ids, the range would be row..row-1, last before first, so the model is not told at
    // all.
    if (ids.empty())
        return;
    if (FFrozen == 0)
        FModel.beginInsertRows(QModelIndex(), row, row + int(ids.size()) - 1);
    // Precondition: the rows are lazy, since FLazy is used without a check.
    FLazy->Insert(row, ids);
    if (FFrozen == 0)
        FModel.endInsertRows();
}

void TDataSet::RowsRemoved(int first, int last)
{
    // A single row goes through RowRemoved.
    if (first == last) {
        RowRemoved(first);
        return;
    }
    if (FFrozen == 0)
        FModel.beginRemoveRows(QModelIndex(), first, last);
    if (FLazy)
        FLazy->RemoveRange(first, last);
    else
        FRows.remove(first, last - first + 1);
    if (FFrozen == 0)
        FModel.endRemoveRows();
}

void TDataSet::RowRemoved(int row)
{
    if (FFrozen == 0)
        FModel.beginRemoveRows(QModelIndex(), row, row);
    if (FLazy)
        FLazy->Remove(row);
    else
        FRows.removeAt(row);
    if (FFrozen == 0)
        FModel.endRemoveRows();
}

void TDataSet::First()
{
    if (!Active())
        return;
    // A pending edit is posted first; when Post returns false, the row stays current and in
    // editing.
    if (FState != TState::Browse && !Post())
        return;
    SetCurrent(IsEmpty() ? -1 : 0);
    FEof = IsEmpty();
}

void TDataSet::Last()
{
    if (!Active())
        return;
    if (FState != TState::Browse && !Post())
        return;
    SetCurrent(RecordCount() - 1);
    // Eof is set even on an empty set, where the current row becomes -1.
    FEof = true;
}

void TDataSet::Next()
{
    if (!Active())
        return;
    if (FState != TState::Browse && !Post())
        return;
    // At the last row, Next only sets Eof: with 10 rows and row 9 current, row 9 stays current.
    if (FCurrent + 1 < RecordCount()) {
        SetCurrent(FCurrent + 1);
        FEof = false;
    } else {
        FEof = true;
    }
}

void TDataSet::SetRecNo(int row)
{
    if (!Active() || row < 0 || row >= RecordCount())
        return;
    // Staying on the same row does not post a pending edit.
    if (row != FCurrent && FState != TState::Browse && !Post())
        return;
    SetCurrent(row);
    FEof = false;
}

bool TDataSet::Locate(const QString& column, const QVariant& value)
{
    const int index = FieldIndex(column);
    if (!Active() || index < 0)
        return false;
    // For a lazy set searched by a number in "id", ids are compared as doubles, so 7.0 finds id 7.
    if (FLazy && index == FieldIndex(QStringLiteral("id")) && IsNumberValue(value)) {
        // Found by the ids held, without reading the rows.
        const double wanted = value.toDouble();
        const std::vector<qint64>& ids = FLazy->Ids();
        for (size_t row = 0; row < ids.size(); ++row) {
            if (double(ids[row]) == wanted) {
                SetRecNo(int(row));
                // SetRecNo may not move when Post returns false; the result says whether the row
                // became current.
                return FCurrent == int(row);
            }
        }
        return false;
    }
    for (int row = 0; row < RecordCount(); ++row) {
        // CellValue reads lazy rows as needed and gives the edited values on the current row.
        if (SameValue(CellValue(row, index), value)) {
            SetRecNo(row);
            return FCurrent == row;
        }
    }
    return false;
}

int TDataSet::FieldIndex(const QString& name) const
{
    for (int i = 0; i < FFieldNames.size(); ++i) {
        // The first match wins and case is ignored, so "ID" finds "id".
        if (QString::compare(FFieldNames[i], name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TField TDataSet::FieldByName(const QString& name)
{
    const int index = FieldIndex(name);
    if (index < 0)
        throw TError(QStringLiteral("Поле %1 не найдено.").arg(name));
    return TField(*this, index);
}

void TDataSet::DisableControls()
{
    // Only the outermost call begins the reset; nested calls just count.
    if (FFrozen++ == 0)
        FModel.beginResetModel();
}

void TDataSet::EnableControls()
{
    // Calls beyond the count are ignored; only the call that brings it to zero ends the reset and
    // sends the deferred current-row signal.
    if (FFrozen > 0 && --FFrozen == 0) {
        FModel.endResetModel();
        if (FCurrentMoved) {
            FCurrentMoved = false;
            emit CurrentRowChanged(FCurrent);
        }
    }
}

void TDataSet::SetFieldValue(int index, const QVariant& value)
{
    if (!CanModify())
        throw TError(QStringLiteral("Набор данных не допускает изменений."));
    if (FState == TState::Browse)
        Edit();
    // If the set is still not editing after Edit(), or the index lies outside the edited row, this
    // throws.
    if ((FState != TState::Edit && FState != TState::Insert) || index < 0 || index >= FEditValues.size())
        throw TError(QStringLiteral("Нет записи для изменения."));
    FEditValues[index] = value;
    // Marks the column as set, so EditChanged tells which values the edit touched.
    FEditChanged[index] = true;
    // Repaints the current row with its edited value.
    RowsChanged(FCurrent, FCurrent);
}

void TDataSet::Append()
{
    throw TError(QStringLiteral("Набор данных не допускает изменений."));
}

void TDataSet::Edit()
{
    throw TError(QStringLiteral("Набор данных не допускает изменений."));
}

bool TDataSet::Post()
{
    // With nothing in editing there is nothing to store, so moving in a browsing set goes on.
    if (FState == TState::Edit || FState == TState::Insert)
        throw TError(QStringLiteral("Набор данных не допускает изменений."));
    return true;
}

void TDataSet::Cancel()
{
}

void TDataSet::Delete()
{
    throw TError(QStringLiteral("Набор данных не допускает изменений."));
}
