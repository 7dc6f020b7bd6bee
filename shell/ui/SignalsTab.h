#pragma once

#include "shell/ui/OrderOutcomes.h"
#include "shell/ui/SignalAccountsModel.h"
#include "shell/ui/SignalsModel.h"

#include <QWidget>

class QSplitter;
class QTableView;

// The signals page: above, one row per strategy order of this run with its counts and the
// slowest account's hop times; below, the accounts of the row selected. It reads the bridge
// database only when refreshed, and the outcomes of the order grids come from the same
// aggregate statement.
class TSignalsTab : public QWidget {
    Q_OBJECT
public:
    TSignalsTab(TConnection& bridge, TConnection& alerts, TEnvironment& environment,
                std::function<int()> stragglerSeconds, QWidget* parent = nullptr);

    QTableView* grdSignals = nullptr;
    QTableView* grdSignalAccounts = nullptr;
    QSplitter* splSignals = nullptr;

    TSignalsModel& Signals() { return FSignals; }
    TSignalAccountsModel& Accounts() { return FAccounts; }
    TOrderOutcomes& Outcomes() { return FOutcomes; }

    // Takes in the new signals and reads the counts on screen, the accounts of the selected
    // signal and the order grids' outcomes again. Nothing while the bridge database is not
    // connected or one of its statements is under way. Throws TError.
    void Refresh();

private:
    void ShowSelectedAccounts();

    TConnection& FBridge;
    TSignalsModel FSignals;
    TSignalAccountsModel FAccounts;
    TOrderOutcomes FOutcomes;
    TSignalReport FAccountsReport; // the selected signal's accounts
};
