/*
 * Caches the outcome text of each order, by packed key, for the order grids. Text answers from the
 * cache and marks the key as shown; otherwise it records the key as asked and queues a single
 * zero-delay ReadAsked, which reads every asked key in one call. Renew reads again only the keys
 * shown since the last renewal and drops the rest. Each read emits Changed, so the grids repaint.
 * TextsNow reads in chunks and leaves the cache alone.
 */
#include "shell/ui/OrderOutcomes.h"

#include "trade/StatusWords.h"

#include <QTimer>

TOrderOutcomes::TOrderOutcomes(TReader reader, QObject* parent) : QObject(parent), FReader(std::move(reader)) {}

QString TOrderOutcomes::Text(const TSignalKey& key)
{
    const auto known = FTexts.constFind(key.Packed());
    if (known != FTexts.constEnd()) {
        FShown.insert(key.Packed());
        return *known;
    }
    FAsked.insert(key.Packed());
    // The pending flag turns the many asks of one paint into a single queued read.
    if (!FReadPending) {
        FReadPending = true;
        // Asked while painting: read once the paint is over, all together.
        QTimer::singleShot(0, this, &TOrderOutcomes::ReadAsked);
    }
    return {};
}

void TOrderOutcomes::ReadAsked() noexcept
{
    FReadPending = false;
    QList<TSignalKey> keys;
    for (const qint64 packed : std::as_const(FAsked))
        keys << TSignalKey::Unpacked(packed);
    FAsked.clear();
    try {
        Read(keys);
    } catch (...) {
        // A failed read leaves the cells empty; the refresh after the next tick tries again
        // and reports a failure there.
    }
}

void TOrderOutcomes::Renew()
{
    // Only the orders painted since the last renewal: the others are read when painted.
    QList<TSignalKey> keys;
    for (const qint64 packed : std::as_const(FShown))
        keys << TSignalKey::Unpacked(packed);
    FTexts.removeIf([this](const auto& text) { return !FShown.contains(text.key()); });
    FShown.clear();
    Read(keys);
}

void TOrderOutcomes::Read(const QList<TSignalKey>& keys)
{
    if (keys.isEmpty())
        return;
    const QHash<qint64, QString> texts = ReadTexts(keys);
    qsizetype added = 0;
    // With KeptOrders at 2000: 1990 kept texts plus 20 keys, 15 of them new, gives 2005. The cache
    // is then emptied and only these 20 are stored.
    for (const TSignalKey& key : keys)
        added += FTexts.contains(key.Packed()) ? 0 : 1;
    if (FTexts.size() + added > KeptOrders)
        FTexts.clear(); // the grids ask again for the ones they show
    FTexts.insert(texts);
    emit Changed();
}

QHash<qint64, QString> TOrderOutcomes::TextsNow(const QList<TSignalKey>& keys) const
{
    // For example, 1200 keys run as three statements of 500, 500 and 200.
    constexpr qsizetype StatementKeys = 500;
    QHash<qint64, QString> texts;
    for (qsizetype first = 0; first < keys.size(); first += StatementKeys)
        texts.insert(ReadTexts(keys.mid(first, StatementKeys)));
    return texts;
}

QHash<qint64, QString> TOrderOutcomes::ReadTexts(const QList<TSignalKey>& keys) const
{
    const QHash<qint64, TSignalCounts> counts = FReader(keys);
    QHash<qint64, QString> texts;
    for (const TSignalKey& key : keys) {
        const auto found = counts.constFind(key.Packed());
        // An order with no counts still gets an empty text, so it is not asked for again until the
        // cache drops it.
        texts.insert(key.Packed(), found == counts.constEnd() ? QString() : OrderOutcome(*found));
    }
    return texts;
}

TSignalKey TOrderOutcomeDelegate::KeyOf(const QVariant& value) const
{
    bool ok = false;
    // A value that is not a whole number gives id -1, which displayText shows as empty without
    // asking the cache.
    const qint64 id = value.toString().trimmed().toLongLong(&ok);
    return {ok ? id : -1, FFilled};
}

QString TOrderOutcomeDelegate::displayText(const QVariant& value, const QLocale&) const
{
    const TSignalKey key = KeyOf(value);
    return key.IdOrder >= 0 ? FOutcomes.Text(key) : QString();
}

QString TStatusWordDelegate::displayText(const QVariant& value, const QLocale&) const
{
    return StatusWord(value);
}
