/*
 * Reads one column of a data set's current row and converts it to the type asked for. Null reads
 * as that type's empty value, and text that does not convert throws TError. Value chooses between
 * RowValues, which throws on an unreadable lazy row, and CellValue, which also shows edited
 * values. All the As* readers build on Value, and SetValue passes writes to the data set's
 * SetFieldValue.
 */
#include "data/DataSet.h"

#include "base/Error.h"

#include <cmath>
#include <limits>

// A column of the current row and its value read as the type asked for.

namespace {

QDateTime ParseDateTime(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Tries ISO with optional milliseconds, then the same text with the space between date and
    // time replaced by T, then a bare ISO date taken at the start of its day.
    QDateTime value = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!value.isValid()) {
        QString withT = trimmed;
        withT.replace(QLatin1Char(' '), QLatin1Char('T'));
        value = QDateTime::fromString(withT, Qt::ISODateWithMs);
    }
    if (!value.isValid()) {
        const QDate date = QDate::fromString(trimmed, Qt::ISODate);
        if (date.isValid())
            value = date.startOfDay();
    }
    return value;
}

} // namespace

bool IsNumberValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Long:
    // Bool counts as a number, so Locate compares it by value and AsLargeInt converts it with
    // toLongLong.
    case QMetaType::ULong: case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool IsTextValue(const QVariant& value)
{
    // Byte arrays count as text too.
    return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray;
}

QString TField::Name() const
{
    return FDataSet.FFieldNames.value(FIndex);
}

QVariant TField::Value() const
{
    // A row of a lazy data set that cannot be read is an error here, as any failed read:
    // the program must not take an unread row for one with empty values. (A view asking
    // for a cell gets an empty one instead; it must get an answer.)
    const int row = FDataSet.FCurrent;
    // Taken only while browsing a lazy set with a valid row and column; in Edit or Insert, the
    // edited values from CellValue must win.
    if (FDataSet.FLazy && row >= 0 && row < FDataSet.RecordCount() && FIndex >= 0 && FIndex < FDataSet.FieldCount()
        && FDataSet.FState == TDataSet::TState::Browse)
        return FDataSet.RowValues(row).value(FIndex);
    return FDataSet.CellValue(row, FIndex);
}

bool TField::IsNull() const
{
    return Value().isNull();
}

qint64 TField::AsLargeInt() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0;
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double number = value.toDouble();
        // Beyond ±9.2e18 the value would not fit a qint64, whose maximum is about 9.22e18;
        // infinity and NaN throw too, and 2.5 rounds to 3.
        if (!std::isfinite(number) || std::fabs(number) > 9.2e18)
            throw TError(QStringLiteral("Значение поля %1 не является целым числом: %2").arg(Name(), value.toString()));
        return qRound64(number);
    }
    if (IsNumberValue(value))
        return value.toLongLong();
    bool ok = false;
    // Text such as " 42 " is trimmed and parsed, while "4.2" fails and throws.
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw TError(QStringLiteral("Значение поля %1 не является целым числом: %2").arg(Name(), value.toString()));
    return number;
}

int TField::AsInteger() const
{
    const qint64 number = AsLargeInt();
    // The range is checked on the 64-bit value, so 3000000000 throws instead of wrapping.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        throw TError(QStringLiteral("Значение поля %1 вне диапазона целых чисел: %2").arg(Name()).arg(number));
    return int(number);
}

double TField::AsFloat() const
{
    const QVariant value = Value();
    if (value.isNull())
        return 0.0;
    if (IsNumberValue(value))
        return value.toDouble();
    // Text in a numeric column as the database engine writes it: a point, no grouping.
    bool ok = false;
    // The text "1,5" fails and throws.
    const double number = value.toString().trimmed().toDouble(&ok);
    if (!ok)
        throw TError(QStringLiteral("Значение поля %1 не является числом: %2").arg(Name(), value.toString()));
    return number;
}

QString TField::AsString() const
{
    return ValueAsString(Value());
}

QString ValueAsString(const QVariant& value)
{
    if (value.isNull())
        return QString();
    // Bools read as "True" and "False", not as Qt's "true" and "false".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

bool TField::AsBoolean() const
{
    const QVariant value = Value();
    if (value.isNull())
        return false;
    if (IsTextValue(value)) {
        const QString text = value.toString().trimmed();
        // Empty text, "0" and "false" in any case are false; any other text, such as "no", is
        // true.
        return !(text.isEmpty() || text == QLatin1String("0")
                 || text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
    }
    // Numbers are true when they are nonzero.
    return value.toBool();
}

QDateTime TField::AsDateTime() const
{
    const QVariant value = Value();
    if (value.isNull())
        return QDateTime();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    // Any other value is parsed as text, and one that cannot be parsed throws.
    const QDateTime parsed = ParseDateTime(value.toString());
    if (!parsed.isValid())
        throw TError(QStringLiteral("Значение поля %1 не является датой и временем: %2").arg(Name(), value.toString()));
    return parsed;
}

void TField::SetValue(const QVariant& value)
{
    FDataSet.SetFieldValue(FIndex, value);
}
