#pragma once

#include "data/CoreEvents.h"

#include <QString>

struct TOrderNumberRow;

// What the trade layer reports: the transactions it sent and read back, the terminal's
// link, and the announcements the operator asked to receive.
class TTradeEvents : public TCoreEvents {
public:
    // An announcement the operator asked to receive by e-mail (a transaction sent or
    // executed, a change of the terminal's link, a fault).
    virtual void Announce(const QString& text) { (void)text; }
    // A transaction was numbered, sent, answered or dropped: the transaction counters or
    // the queue of lines waiting for the pace may differ.
    virtual void TransactionsChanged() {}
    // A transaction's line was queued and booked (row: its strategy order, table and
    // client); withdrawal tells a line that withdraws the order from one that places it.
    virtual void TransactionBooked(const TOrderNumberRow& row, bool withdrawal)
    {
        (void)row;
        (void)withdrawal;
    }
    // The terminal's link to its server was checked: its state may differ.
    virtual void LinkChanged() {}
    // A line a limit refused (the text names the order, the account and the limit).
    virtual void OrderRefused(const QString& text) { (void)text; }
    // The operator was alarmed: the text is in the log and in the error box.
    virtual void OperatorAlarmed(const QString& text) { (void)text; }
};
