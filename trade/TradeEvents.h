#pragma once

#include "data/CoreEvents.h"

#include <QString>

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
    // The terminal's link to its server was checked: its state may differ.
    virtual void LinkChanged() {}
};
