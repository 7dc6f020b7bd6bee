/*
 * Keeps the signals grid's rows as packed keys in a TLazyRows, which calls Fetch for the rows a
 * view asks about. Fetch reads the aggregate counts through FReport and learns alert summaries
 * once per key through the alerts connection. It lays each row out as a value vector that data,
 * Counts, Waiting and Straggler read back by index. Refresh puts newly found signals on top and
 * makes the cached values be read again. The notice times, alert summaries and straggler callback
 * are shared between Fetch and the colour checks.
 */
#include "shell/ui/SignalsModel.h"

#include "base/Error.h"
#include "data/Connection.h"
#include "shell/ui/GridModel.h"
#include "trade/StatusWords.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>

namespace {

// The row's values: the packed key, one value per column, then the transactions still
// waiting and the moment the signal's wait is counted from.
constexpr int kKey = 0;
// With ColumnCount 16, the key sits at 0, the columns at 1 to 16, the waiting count at 17 and the
// wait's start at 18: 19 values in all.
constexpr int kWaiting = TSignalsModel::ColumnCount + 1;
constexpr int kSinceMs = TSignalsModel::ColumnCount + 2;
constexpr int kValues = TSignalsModel::ColumnCount + 3;

int At(TSignalsModel::TColumn column)
{
    // Maps a column index to a value index, past the key: colTime is 1, colOutcome is 16.
    return int(column) + 1;
}

QVariant Optional(const std::optional<qint64>& value)
{
    return value ? QVariant(*value) : QVariant();
}

const QColor kWaitingColour(255, 250, 205);
const QColor kStragglerColour(255, 190, 190);

} // namespace

// FRows starts with no keys; its loader is Fetch, called later for rows not yet read.
TSignalsModel::TSignalsModel(TConnection& bridge, TConnection& alerts, TEnvironment& environment,
                             std::function<int()> stragglerSeconds, QObject* parent)
    : QAbstractTableModel(parent), FReport(bridge), FAlerts(alerts), FEnvironment(environment),
      FStragglerSeconds(std::move(stragglerSeconds)),
      FRows({}, kValues, kKey, [this](const QList<qint64>& ids) { return Fetch(ids); })
{
}

void TSignalsModel::Refresh()
{
    const QList<TSignalKey> fresh = FReport.NewSignals();
    if (!fresh.isEmpty()) {
        // One clock reading serves every signal of this refresh.
        const qint64 now = FEnvironment.Now().toMSecsSinceEpoch();
        // The newest first: the last found goes on top.
        std::vector<qint64> ids;
        ids.reserve(size_t(fresh.size()));
        // Walked backwards, so fresh A, B, C become C, B, A and C lands in row 0.
        for (auto key = fresh.crbegin(); key != fresh.crend(); ++key) {
            ids.push_back(key->Packed());
            FNoticedMs.insert(key->Packed(), now);
        }
        // The insertion is announced around FRows.Insert so views shift their rows and selection
        // down by the count.
        beginInsertRows({}, 0, int(ids.size()) - 1);
        FRows.Insert(0, ids);
        endInsertRows();
    }
    // The counts are read again for the rows the grid shows, as it asks for them.
    FRows.Forget();
    // Every cell is announced as changed so the view asks again. This is skipped on an empty grid,
    // where index(-1, 15) would be invalid.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

QHash<qint64, TSignalCounts> TSignalsModel::CountsOf(const QList<TSignalKey>& keys)
{
    QHash<qint64, TSignalCounts> counts;
    // One aggregate statement; the result is keyed by packed key for lookups by the order grids.
    for (const TSignalRow& row : FReport.Aggregate(keys))
        counts.insert(row.Key.Packed(), row.Counts);
    return counts;
}

void TSignalsModel::LearnAlerts(const QList<TSignalKey>& keys)
{
    // Without the alerts connection nothing is stored, so these keys are asked for again once it
    // is back.
    if (!FAlerts.Connected())
        return;
    // ReadAlertSummaries reads one table per call: first the active orders' rows, then the filled
    // ones, each by its order id.
    for (const bool filled : {false, true}) {
        QList<qint64> ids;
        for (const TSignalKey& key : keys) {
            // Only keys not learned yet are asked for.
            if (key.Filled == filled && !FAlertRows.contains(key.Packed()))
                ids << key.IdOrder;
        }
        if (ids.isEmpty())
            continue;
        const QHash<qint64, TAlertSummary> found = ReadAlertSummaries(FAlerts, filled, ids);
        // A row not found now is not found later either: it is asked for once.
        for (const qint64 id : std::as_const(ids))
            FAlertRows.insert(TSignalKey{id, filled}.Packed(), found.value(id));
    }
}

QVector<QVector<QVariant>> TSignalsModel::Fetch(const QList<qint64>& packedKeys)
{
    QList<TSignalKey> keys;
    keys.reserve(packedKeys.size());
    for (const qint64 packed : packedKeys)
        keys << TSignalKey::Unpacked(packed);
    // The aggregate is read before the alerts, so a failing statement here leaves FAlertRows
    // untouched.
    const QList<TSignalRow> rows = FReport.Aggregate(keys);
    LearnAlerts(keys);
    QVector<QVector<QVariant>> values;
    values.reserve(rows.size());
    for (const TSignalRow& row : rows) {
        const qint64 packed = row.Key.Packed();
        const TAlertSummary alert = FAlertRows.value(packed);
        const TSignalCounts& counts = row.Counts;
        QVector<QVariant> v(kValues);
        v[kKey] = packed;
        // The time shown is the bridge's seen stamp, else the alert row's placement time, else
        // empty.
        if (row.SeenMs)
            v[At(colTime)] = QDateTime::fromMSecsSinceEpoch(*row.SeenMs);
        else if (alert.Placed.isValid())
            v[At(colTime)] = alert.Placed;
        v[At(colTable)] = row.Key.Filled ? QStringLiteral("FilledOrders") : QStringLiteral("ActiveOrders");
        v[At(colId)] = row.Key.IdOrder;
        v[At(colSymbol)] = alert.Symbol;
        v[At(colWording)] = alert.Wording;
        v[At(colAccounts)] = counts.Accounts;
        v[At(colSent)] = counts.Sent;
        v[At(colAccepted)] = counts.Accepted;
        v[At(colExecuted)] = counts.Executed;
        v[At(colRejected)] = counts.Rejected;
        v[At(colRefused)] = counts.Refused;
        v[At(colWithdrawn)] = counts.Withdrawn;
        v[At(colHopWrite)] = Optional(row.SlowestWriteMs);
        v[At(colHopAccept)] = Optional(row.SlowestAcceptMs);
        v[At(colHopDone)] = Optional(row.SlowestDoneMs);
        v[At(colOutcome)] = OrderOutcome(counts);
        v[kWaiting] = counts.Waiting;
        // The wait counts from the seen stamp, else from when this run first noticed the key; a
        // key not in FNoticedMs reads as 0.
        v[kSinceMs] = row.SeenMs ? *row.SeenMs : FNoticedMs.value(packed);
        values << v;
    }
    return values;
}

const QVector<QVariant>* TSignalsModel::Values(int row) const
{
    // Bounds are checked first, so a stray row index never reaches FRows.
    if (row < 0 || row >= FRows.Count())
        return nullptr;
    try {
        const QVector<QVariant>& values = FRows.Row(row);
        // A row whose key slot is null holds no values and reads as unread.
        return values.value(kKey).isNull() ? nullptr : &values;
    } catch (const std::exception&) {
        // A failed read shows an empty row; the next refresh reads it again.
        return nullptr;
    }
}

std::optional<TSignalCounts> TSignalsModel::Counts(int row) const
{
    const QVector<QVariant>* v = Values(row);
    if (!v)
        return std::nullopt;
    TSignalCounts counts;
    // The counts are read back from the stored columns; Waiting has no column of its own and comes
    // from its slot after them.
    counts.Accounts = (*v)[At(colAccounts)].toInt();
    counts.Sent = (*v)[At(colSent)].toInt();
    counts.Accepted = (*v)[At(colAccepted)].toInt();
    counts.Executed = (*v)[At(colExecuted)].toInt();
    counts.Rejected = (*v)[At(colRejected)].toInt();
    counts.Refused = (*v)[At(colRefused)].toInt();
    counts.Withdrawn = (*v)[At(colWithdrawn)].toInt();
    counts.Waiting = (*v)[kWaiting].toInt();
    return counts;
}

bool TSignalsModel::Waiting(int row) const
{
    const QVector<QVariant>* v = Values(row);
    return v && (*v)[kWaiting].toInt() > 0;
}

bool TSignalsModel::Straggler(int row) const
{
    const QVector<QVariant>* v = Values(row);
    // The limit is asked for at every check, so a changed setting colours rows at the next
    // repaint. Without a callback it is 0 and no row is a straggler.
    const int seconds = FStragglerSeconds ? FStragglerSeconds() : 0;
    if (!v || seconds <= 0 || (*v)[kWaiting].toInt() == 0)
        return false;
    // With 30 seconds, now at 100000 ms and the wait from 65000 ms: 35000 ≥ 30000, so the row is a
    // straggler.
    return FEnvironment.Now().toMSecsSinceEpoch() - (*v)[kSinceMs].toLongLong() >= qint64(seconds) * 1000;
}

int TSignalsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : FRows.Count();
}

int TSignalsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TSignalsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() >= ColumnCount)
        return {};
    if (role == Qt::BackgroundRole) {
        // A straggler also waits, so it is checked first to get the stronger colour.
        if (Straggler(index.row()))
            return QBrush(kStragglerColour);
        if (Waiting(index.row()))
            return QBrush(kWaitingColour);
        return {};
    }
    // EditRole gives the stored value unformatted, with the time as a date-time.
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const QVector<QVariant>* v = Values(index.row());
    if (!v)
        return {};
    // +1 steps over the key in slot 0.
    const QVariant& value = (*v)[index.column() + 1];
    // Only the display form of the time is formatted, using the regional settings.
    if (role == Qt::DisplayRole && index.column() == colTime)
        return FormatDisplay(value, kDateTimeFormat, FEnvironment.Regional);
    return value;
}

QVariant TSignalsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const titles[ColumnCount] = {
        "Время",      "Таблица",  "ID ордера", "Символ",       "Приказ",     "Счетов",
        "Отправлено", "Принято",  "Исполнено", "Отклонено",    "Отказ лимита", "Снято",
        "До записи, мс", "До ответа, мс", "До исполнения, мс", "Итог"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return QString::fromUtf8(titles[section]);
}
