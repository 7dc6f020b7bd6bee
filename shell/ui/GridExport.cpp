#include "shell/ui/GridExport.h"

#include "base/Error.h"
#include "shell/ui/DataGrid.h"
#include "shell/ui/OrderOutcomes.h"
#include "trade/StatusWords.h"

#include <QDateTime>
#include <QHeaderView>
#include <QSaveFile>
#include <QTableView>
#include <functional>
#include <vector>

namespace {

QString NumberText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // The shortest text that reads back as the same number: 0.1, not 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

bool IsNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The words of a cell that the grid words through its column's delegate (a status, an
// order's outcome); none for a column shown as it is.
using TWords = std::function<QString(const QVariant& stored)>;

std::vector<TWords> WordedColumns(const QTableView& grid, const QList<int>& columns)
{
    std::vector<TWords> words(size_t(columns.size()));
    QAbstractItemModel* model = grid.model();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        QAbstractItemDelegate* delegate = grid.itemDelegateForColumn(columns[i]);
        if (dynamic_cast<TStatusWordDelegate*>(delegate)) {
            words[size_t(i)] = [](const QVariant& stored) { return StatusWord(stored); };
        } else if (auto* outcome = dynamic_cast<TOrderOutcomeDelegate*>(delegate)) {
            // Every row's outcome, not only those painted: read together before the rows.
            QList<TSignalKey> keys;
            for (int row = 0; row < model->rowCount(); ++row) {
                const TSignalKey key = outcome->KeyOf(model->data(model->index(row, columns[i]), Qt::EditRole));
                if (key.IdOrder >= 0)
                    keys << key;
            }
            const QHash<qint64, QString> texts = outcome->Outcomes().TextsNow(keys);
            words[size_t(i)] = [outcome, texts](const QVariant& stored) {
                const TSignalKey key = outcome->KeyOf(stored);
                return key.IdOrder >= 0 ? texts.value(key.Packed()) : QString();
            };
        }
    }
    return words;
}

void WriteLine(QIODevice& device, const QStringList& fields)
{
    const QByteArray bytes = (fields.join(QLatin1Char(';')) + QStringLiteral("\r\n")).toUtf8();
    if (device.write(bytes) != bytes.size())
        throw TError(device.errorString());
}

// A text a spreadsheet would take for a formula (a description from the terminal beginning
// with "=", say, which could fetch or run something when the file is opened) gets a leading
// apostrophe and stays a text. Numbers are written as numbers and never get one.
QString KeptAsText(QString text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        text.prepend(QLatin1Char('\''));
    return text;
}

} // namespace

QList<int> ShownColumns(const QTableView& grid)
{
    QList<int> columns;
    const QHeaderView* header = grid.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!grid.isColumnHidden(logical))
            columns.append(logical);
    }
    return columns;
}

QString CsvText(const QVariant& stored, const QVariant& shown)
{
    if (!stored.isValid())
        return shown.toString();
    if (stored.isNull())
        return QString();
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (IsNumber(stored))
        return NumberText(stored);
    if (stored.typeId() == QMetaType::QDateTime)
        return stored.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (stored.typeId() == QMetaType::QDate)
        return stored.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    // A text, or a value only the grid knows how to word.
    return KeptAsText(shown.isValid() ? shown.toString() : stored.toString());
}

QString CsvField(const QString& text)
{
    static const QString special = QStringLiteral(";\"\r\n");
    bool quote = false;
    for (QChar c : text)
        quote = quote || special.contains(c);
    if (!quote)
        return text;
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

int WriteGridCsv(const QTableView& grid, QIODevice& device)
{
    QAbstractItemModel* model = grid.model();
    if (!model)
        return 0;
    // A model that hands its rows over in portions hands over the rest first.
    while (model->canFetchMore({}))
        model->fetchMore({});
    const QList<int> columns = ShownColumns(grid);
    static const QByteArray byteOrderMark("\xEF\xBB\xBF");
    if (device.write(byteOrderMark) != byteOrderMark.size())
        throw TError(device.errorString());
    QStringList fields;
    for (int column : columns)
        fields.append(CsvField(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()));
    WriteLine(device, fields);
    const std::vector<TWords> words = WordedColumns(grid, columns);
    // A grid over a table reads each row as stored: a row it cannot read fails the file
    // rather than leaving its cells empty in it.
    const auto* tableGrid = qobject_cast<const TDataGrid*>(&grid);
    const auto stored = [&](const QModelIndex& index) {
        return tableGrid ? tableGrid->GridModel().StoredValue(index) : model->data(index, Qt::EditRole);
    };
    const int rows = model->rowCount();
    for (int row = 0; row < rows; ++row) {
        fields.clear();
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QModelIndex index = model->index(row, columns[i]);
            const QString text = words[size_t(i)] ? words[size_t(i)](stored(index))
                                                  : CsvText(stored(index), model->data(index, Qt::DisplayRole));
            fields.append(CsvField(text));
        }
        WriteLine(device, fields);
    }
    return rows;
}

int SaveGridCsv(const QTableView& grid, const QString& path)
{
    const auto failed = [&path](const QString& why) {
        return TError(QStringLiteral("Не удалось сохранить файл %1: %2").arg(path, why));
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw failed(file.errorString());
    int rows = 0;
    try {
        rows = WriteGridCsv(grid, file);
    } catch (const std::exception& error) {
        file.cancelWriting();
        throw failed(ErrorText(error));
    }
    if (!file.commit())
        throw failed(file.errorString());
    return rows;
}
