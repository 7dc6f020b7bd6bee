/*
 * Serves a list of signal account rows, replaced whole by Show, as a ten-column table. data turns
 * each row's fields into display values and blanks the transaction fields of a limit refusal. Each
 * hop column is the difference of two consecutive millisecond stamps. A row with no refusal and no
 * final status gets a pale yellow background.
 */
#include "shell/ui/SignalAccountsModel.h"

#include "trade/StatusWords.h"

#include <QBrush>
#include <QColor>

namespace {

// The time from one hop to the next; none while either is unknown.
QVariant Between(const std::optional<qint64>& from, const std::optional<qint64>& to)
{
    // Seen at 1000 ms and written at 1250 ms gives 250; either stamp missing gives an empty cell.
    return from && to ? QVariant(*to - *from) : QVariant();
}

bool Waiting(const TSignalAccountRow& row)
{
    // A refused row never waits; otherwise it waits until a status arrives that FinalStatus calls
    // final.
    return row.Refusal.isEmpty() && (!row.Status || !FinalStatus(*row.Status));
}

} // namespace

void TSignalAccountsModel::Show(QList<TSignalAccountRow> rows)
{
    // A reset, since every row may differ: views drop their indexes and read everything again.
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

int TSignalAccountsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int TSignalAccountsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TSignalAccountsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= FRows.size())
        return {};
    const TSignalAccountRow& row = FRows[index.row()];
    if (role == Qt::BackgroundRole)
        return Waiting(row) ? QVariant(QBrush(QColor(255, 250, 205))) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    const bool refused = !row.Refusal.isEmpty();
    switch (index.column()) {
    case colCode:
        return row.Code;
    case colTransId:
        // A refused account sent no transaction, so it has no number to show.
        return refused ? QVariant() : QVariant(row.TransId);
    case colKind:
        if (refused)
            return QStringLiteral("отказ лимита");
        return row.Withdrawal ? QStringLiteral("снятие") : QStringLiteral("новая заявка");
    case colStatus:
        return row.Status ? QVariant(*row.Status) : QVariant();
    case colResult:
        return refused ? QStringLiteral("не отправлена: лимит %1").arg(row.Refusal) : StatusWord(row.Status);
    case colOrderNumber:
        // 0 means no exchange order number and is shown as an empty cell.
        return row.OrderNumber != 0 ? QVariant(row.OrderNumber) : QVariant();
    case colDescription:
        return row.Description;
    case colHopWrite:
        return Between(row.SeenMs, row.WrittenMs);
    case colHopAccept:
        return Between(row.WrittenMs, row.AcceptedMs);
    case colHopDone:
        return Between(row.AcceptedMs, row.DoneMs);
    default:
        return {};
    }
}

QVariant TSignalAccountsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Titles follow TColumn's order; the array is sized by ColumnCount.
    static const char* const titles[ColumnCount] = {
        "Код клиента", "№ транзакции", "Вид",        "Статус",        "Результат",
        "Номер заявки в квике", "Описание", "До записи, мс", "До ответа, мс", "До исполнения, мс"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromUtf8(titles[section]);
}
