/*
 * FormatDisplay turns a cell's value into the text a grid shows. Small helpers find the format's
 * decimals, take the unsigned digits, group the whole part and decide the sign. FormatNumber
 * builds a grouped format for footers and hands it to FormatDisplay, or writes very large values
 * in scientific notation. TGridModel maps its fixed columns to the data set's fields through
 * FFieldIndex, which is rebuilt on every source reset. It mirrors the source's row and reset
 * notices as its own. Display text comes through FormatDisplay and edit values pass through raw.
 */
#include "shell/ui/GridModel.h"

#include "data/DataSet.h"
#include "shell/ui/GridNumbers.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace {

// Digits after the point of a display format.
int FormatDecimals(const QString& format)
{
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    if (point < 0)
        return 0;
    // Counts each '0' and '#' after the first point: "### ##0.000" gives 3, "#0.00" gives 2, and a
    // format with no point gives 0.
    int decimals = 0;
    for (qsizetype i = point + 1; i < format.size(); ++i) {
        if (format[i] == QLatin1Char('0') || format[i] == QLatin1Char('#'))
            ++decimals;
    }
    return decimals;
}

QString Grouped(const QString& digits, QChar separator)
{
    QString result;
    const qsizetype count = digits.size();
    for (qsizetype i = 0; i < count; ++i) {
        // A separator goes before a digit when the digits left, including it, are a multiple of
        // three: "1234567" becomes "1 234 567" with a space separator.
        if (i > 0 && (count - i) % 3 == 0)
            result += separator;
        result += digits[i];
    }
    return result;
}

bool IsWhole(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A whole number's digits without its sign, as many decimals (zeros) as asked; a fraction
// rounded (GridNumbers.h). "." for the point.
QString UnsignedText(const QVariant& value, int decimals)
{
    if (IsWhole(value)) {
        // Unsigned types are read unsigned so values above the signed 64-bit maximum keep their
        // digits.
        QString digits = value.typeId() == QMetaType::ULongLong || value.typeId() == QMetaType::ULong
                             ? QString::number(value.toULongLong())
                             : QString::number(value.toLongLong());
        if (digits.startsWith(QLatin1Char('-')))
            digits.remove(0, 1);
        // A whole number gets zero decimals appended, e.g. 12 with 2 decimals gives "12.00".
        return decimals > 0 ? digits + QLatin1Char('.') + QString(decimals, QLatin1Char('0')) : digits;
    }
    // A decimals value of -1 comes from an empty format.
    QString text = DecimalText(value.toDouble(), decimals);
    if (text.startsWith(QLatin1Char('-')))
        text.remove(0, 1);
    return text;
}

bool Negative(const QVariant& value, const QString& unsignedText)
{
    // The sign is dropped when the digits are all zero: -0.004 with 2 decimals gives "0.00", not
    // "-0.00".
    const bool below = IsWhole(value) ? value.toString().startsWith(QLatin1Char('-')) : value.toDouble() < 0;
    // A value that rounds to zero is written without its sign, as zero.
    const bool nonZero = std::any_of(unsignedText.cbegin(), unsignedText.cend(),
                                     [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
    return below && nonZero;
}

// A number, not a yes/no.
bool IsNumber(const QVariant& value)
{
    // Bool is left out, so a yes/no value falls through to its own text.
    return IsWhole(value) || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float;
}

} // namespace

QString FormatDisplay(const QVariant& value, const QString& format, const TRegional& regional)
{
    if (value.isNull() || !value.isValid())
        return QString();
    // A text such as "yyyy-MM-dd HH:mm:ss" is tried as ISO after its space becomes 'T'. A text
    // that still does not parse is shown as it is.
    if (format == kDateTimeFormat || value.typeId() == QMetaType::QDateTime) {
        // A database may hand a date-time over as its ISO text.
        QDateTime moment = value.toDateTime();
        if (!moment.isValid())
            moment = QDateTime::fromString(value.toString().trimmed().replace(QLatin1Char(' '), QLatin1Char('T')),
                                           Qt::ISODateWithMs);
        if (!moment.isValid())
            return value.toString();
        return regional.Locale.toString(moment, regional.ShortDateFormat + QLatin1Char(' ') + regional.LongTimeFormat);
    }
    // Texts, yes/no values and check columns are shown as their own text, with no formatting.
    if (!IsNumber(value) || format == kCheckFormat)
        return value.toString();
    // NaN and infinities keep their own text rather than going through rounding.
    if (!IsWhole(value) && !std::isfinite(value.toDouble()))
        return value.toString();
    const QString text = UnsignedText(value, format.isEmpty() ? -1 : FormatDecimals(format));
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    const qsizetype formatPoint = format.indexOf(QLatin1Char('.'));
    // Only the part of the format before its point decides grouping: "### ##0.000" groups, "#0.00"
    // does not.
    const bool groups = format.left(formatPoint < 0 ? format.size() : formatPoint).contains(QLatin1Char(' '));
    if (groups)
        whole = Grouped(whole, regional.ThousandSeparator);
    // The sign is added after grouping, so no separator can follow the minus.
    QString result = Negative(value, text) ? QStringLiteral("-") + whole : whole;
    if (!fraction.isEmpty())
        result += regional.DecimalSeparator + fraction;
    return result;
}

QString FormatNumber(double value, int decimals, const TRegional& regional)
{
    // 1e10 is the first value with 11 integer digits. 'E' with precision kShownDigits - 1 gives
    // kShownDigits significant digits, one of them before the point.
    if (std::isfinite(value) && std::fabs(value) >= 1e10) {
        QString text = QString::number(value, 'E', kShownDigits - 1);
        text.replace(QLatin1Char('.'), regional.DecimalSeparator);
        return text;
    }
    // A grouped format, e.g. decimals 2 gives "### ### ### ##0.00", so 1234.5 shows as 1, the
    // regional separator, 234, the decimal separator and 50.
    QString format = QStringLiteral("### ### ### ##0");
    if (decimals > 0)
        format += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return FormatDisplay(value, format, regional);
}

TGridModel::TGridModel(TDataSet& dataSet, QList<TGridColumn> columns, const TRegional& regional,
                       QObject* parent)
    : QAbstractTableModel(parent), FDataSet(dataSet), FColumns(std::move(columns)), FRegional(regional)
{
    // The field map must exist before any notice or data call reads it.
    MapFields();
    ListenToSource();
}

int TGridModel::ColumnOf(const QString& field) const
{
    for (int column = 0; column < FColumns.size(); ++column) {
        if (FColumns[column].Field.compare(field, Qt::CaseInsensitive) == 0)
            return column;
    }
    return -1;
}

void TGridModel::MapFields()
{
    // Rebuilt from scratch; a field the data set lacks maps to -1.
    FFieldIndex.clear();
    for (const TGridColumn& column : FColumns)
        FFieldIndex << FDataSet.FieldIndex(column.Field);
}

void TGridModel::ListenToSource()
{
    QAbstractItemModel* source = &FDataSet.Model();
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    // MapFields runs before endResetModel, so views re-read cells through the new field positions.
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        MapFields();
        endResetModel();
    });
    // Rows map one to one with the source, so their numbers pass through unchanged.
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                // Source columns do not map to grid columns in order, so the whole changed rows
                // are signalled. With no columns, columnCount() - 1 would be -1.
                if (FColumns.isEmpty() || !topLeft.isValid() || !bottomRight.isValid())
                    return;
                emit dataChanged(index(topLeft.row(), 0), index(bottomRight.row(), columnCount() - 1));
            });
}

int TGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FDataSet.Model().rowCount();
}

int TGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QModelIndex TGridModel::SourceIndex(const QModelIndex& index) const
{
    // An index whose field is missing gives an invalid source: such cells have no data and take
    // base flags.
    if (!index.isValid() || index.column() >= FFieldIndex.size() || FFieldIndex[index.column()] < 0)
        return QModelIndex();
    return FDataSet.Model().index(index.row(), FFieldIndex[index.column()]);
}

QVariant TGridModel::data(const QModelIndex& index, int role) const
{
    const QModelIndex source = SourceIndex(index);
    if (!source.isValid())
        return QVariant();
    if (role == Qt::DisplayRole)
        return FormatDisplay(source.data(Qt::DisplayRole), FColumns[index.column()].Format, FRegional);
    if (role == Qt::EditRole)
        return source.data(Qt::EditRole);
    // Numbers line up on their last digit, as a desk reads a column of them.
    if (role == Qt::TextAlignmentRole && !IsTextColumn(index.column()) && IsNumber(source.data(Qt::EditRole)))
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

QString TGridModel::StoredText(const QModelIndex& index) const
{
    // Goes through StoredValue, not data, so rows the view has not read are formatted the same
    // way. An out-of-range column gets the default display.
    return FormatDisplay(StoredValue(index), index.column() < FColumns.size() ? FColumns[index.column()].Format : QString(),
                         FRegional);
}

bool TGridModel::IsTextColumn(int column) const
{
    return IsCheckColumn(column) || (column >= 0 && column < FColumns.size() && FColumns[column].Words);
}

QVariant TGridModel::StoredValue(const QModelIndex& index) const
{
    const QModelIndex source = SourceIndex(index);
    if (!source.isValid())
        return QVariant();
    return FDataSet.StoredValue(source.row(), source.column());
}

QVariant TGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FColumns.size())
        return FColumns[section].Title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TGridModel::flags(const QModelIndex& index) const
{
    const QModelIndex source = SourceIndex(index);
    Qt::ItemFlags result = source.isValid() ? FDataSet.Model().flags(source) : QAbstractTableModel::flags(index);
    // The source may allow edits, but the grid stays read-only until SetEditable(true).
    if (!FEditable)
        result &= ~Qt::ItemIsEditable;
    return result;
}

bool TGridModel::IsCheckColumn(int column) const
{
    return column >= 0 && column < FColumns.size() && FColumns[column].Format == kCheckFormat;
}

bool TGridModel::TakesValue(const QModelIndex& index, const QVariant& value) const
{
    // Only a check column restricts values: a text such as "1" is refused there.
    return !IsCheckColumn(index.column()) || value.typeId() == QMetaType::Bool;
}

bool TGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const QModelIndex source = SourceIndex(index);
    // The short-circuit means the data set sees a value only after all three checks pass.
    return FEditable && source.isValid() && TakesValue(index, value) && FDataSet.Model().setData(source, value, role);
}
