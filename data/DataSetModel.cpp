/*
 * Presents a data set as a flat Qt table model: counts and cells come straight from the data set.
 * An edited cell moves to its row, sets the field and posts it, and failures are reported through
 * EditFailed.
 */
#include "data/DataSet.h"

#include "base/Error.h"

// The grid's view of a data set.

int TDataSetModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: the children of a valid index have no rows.
    return parent.isValid() ? 0 : FDataSet.RecordCount();
}

int TDataSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FDataSet.FieldCount();
}

QVariant TDataSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    // Display and edit roles both use CellValue, so an edited row shows its pending values.
    return FDataSet.CellValue(index.row(), index.column());
}

QVariant TDataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return FDataSet.FieldNames().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TDataSetModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.isValid() && FDataSet.CanModify())
        result |= Qt::ItemIsEditable;
    return result;
}

bool TDataSetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !FDataSet.CanModify())
        return false;
    // Called by a view: no exception may go back into Qt.
    try {
        FDataSet.SetRecNo(index.row());
        // Moving was refused because a pending edit was not posted, so the cell is left unchanged.
        if (FDataSet.RecNo() != index.row())
            return false;
        FDataSet.Field(index.column()).SetValue(value);
        return FDataSet.Post();
    } catch (const std::exception& error) {
        emit FDataSet.EditFailed(ErrorText(error));
        return false;
    }
}
