#pragma once

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QStackedWidget;
class QStandardItemModel;
class QTableView;
class TConnection;
class TDataGrid;

// The page of the client open positions: the editable grid of the booked rows, or, with
// the check box above it on, a read-only grid of the positions netted per client,
// security and strategy (long lots less short lots; positions that net to nothing are not
// shown). The netted rows are read again whenever the booked rows' grid changes, and only
// while they are shown.
class TPositionsTab : public QWidget {
    Q_OBJECT
public:
    // The page takes the grid of tClientOpenPositions as its child; bridge is the bridge
    // database the netted rows are read from.
    TPositionsTab(TDataGrid* positions, TConnection& bridge, QWidget* parent = nullptr);

    QCheckBox* chNetted = nullptr;
    TDataGrid* grdClientOpenPositions = nullptr;
    QTableView* grdNettedPositions = nullptr;
    QLabel* lblNettedFailure = nullptr; // why the netted rows could not be read; hidden otherwise

    // Reads the netted rows again when they are shown; nothing while the bridge database
    // is not connected (the grid is then empty) or one of its statements is under way
    // (tried again shortly). A failure empties the grid and is shown above it.
    void RefreshNetted() noexcept;

private:
    void ShowNetted(bool netted);

    TConnection& FBridge;
    QStackedWidget* FPages = nullptr;
    QStandardItemModel* FNetted = nullptr;
    QTimer FRefresh;
};
