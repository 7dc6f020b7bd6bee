#pragma once

#include "trade/TradeEvents.h"

// What the intake layer reports: the connection of both databases, watching switched on
// or off, each watch cycle, and the portfolio read anew. The program's core listens to
// these and to the lower layers' facts.
class TIntakeEvents : public TTradeEvents {
public:
    // Both databases were connected by the connect procedure.
    virtual void BasesConnected() {}
    // Watching was switched on or off.
    virtual void WatchingChanged(bool watching) { (void)watching; }
    // A watch cycle began (also one that reads nothing).
    virtual void WatchCycleStarted() {}
    // The portfolio rows were read again: their totals may differ.
    virtual void PortfolioChanged() {}
};

// Listens to nothing: for parts used without the program's core, at any layer.
class TNullEvents final : public TIntakeEvents {};
