#pragma once

#include "data/SignalRows.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStyledItemDelegate>
#include <functional>

// What became of the strategy orders the order grids show ("отправлен 10/10", "снят 3/10",
// ...), read with the signals grid's aggregate statement: a grid asks for the orders it
// paints, the ones not known yet are read together once the event loop turns, and every
// refresh reads again, in one statement, the ones painted since the last refresh (the
// others are forgotten). At most KeptOrders are kept.
class TOrderOutcomes : public QObject {
    Q_OBJECT
public:
    using TReader = std::function<QHash<qint64, TSignalCounts>(const QList<TSignalKey>& keys)>;
    static constexpr int KeptOrders = 2000;

    explicit TOrderOutcomes(TReader reader, QObject* parent = nullptr);

    // The outcome of the order; empty while not read yet or when nothing was sent for it
    // nor refused.
    QString Text(const TSignalKey& key);
    // Reads the orders painted since the last call again. Throws TError.
    void Renew();
    // The outcomes of these orders read now, a few hundred to a statement, and not kept:
    // for a file that holds every row of a grid, painted or not. By packed key; throws
    // TError.
    QHash<qint64, QString> TextsNow(const QList<TSignalKey>& keys) const;

signals:
    // New texts were read: the grids paint again.
    void Changed();

private:
    void ReadAsked() noexcept;
    void Read(const QList<TSignalKey>& keys);
    // The outcomes of the orders in one statement, by packed key (empty: nothing sent).
    QHash<qint64, QString> ReadTexts(const QList<TSignalKey>& keys) const;

    TReader FReader;
    QHash<qint64, QString> FTexts; // by packed key
    QSet<qint64> FAsked;
    QSet<qint64> FShown; // painted with a known text since the last renewal
    bool FReadPending = false;
};

// A column of an order grid whose value is the order's id (in the cancelled orders' grid,
// the id of the active order it came from) and which shows the order's outcome instead.
class TOrderOutcomeDelegate : public QStyledItemDelegate {
public:
    TOrderOutcomeDelegate(TOrderOutcomes& outcomes, bool filled, QObject* parent)
        : QStyledItemDelegate(parent), FOutcomes(outcomes), FFilled(filled)
    {
    }
    QString displayText(const QVariant& value, const QLocale& locale) const override;
    TOrderOutcomes& Outcomes() const { return FOutcomes; }
    // The order a cell's value names.
    TSignalKey KeyOf(const QVariant& value) const;

private:
    TOrderOutcomes& FOutcomes;
    const bool FFilled;
};

// A column of the report whose value is the terminal's status and which shows it in words.
class TStatusWordDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override;
};
