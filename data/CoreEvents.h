#pragma once

// What the parts of the program report upward as it happens: calls go down from the
// core to its parts, and what a part has to tell travels up as a fact, never as an
// order to a view. Each layer says its own facts: this root holds the data layer's, the
// trade layer adds its own (TTradeEvents) and the intake layer its own (TIntakeEvents),
// which the program's core listens to. Each event does nothing by default, so a bare
// TCoreEvents hears nothing; a part built alone (in a test, a tool or a benchmark) is
// given TNullEvents, which hears nothing at every layer.
class TCoreEvents {
public:
    virtual ~TCoreEvents() = default;

    // The connect procedure opened or failed to open the databases: their connection
    // states may differ from before.
    virtual void ConnectionsChanged() {}
    // A securities row was stored or deleted: the securities' totals differ.
    virtual void SecuritiesChanged() {}
};
