#pragma once

#include "shell/MainCore.h"
#include "shell/ui/WatchIcons.h"

#include <QAction>
#include <QMainWindow>
#include <QSystemTrayIcon>
#include <functional>

class QLabel;
class QSplitter;
class QTableView;
class QTabWidget;
class QToolBar;
class TDataGrid;
class TfmAbout;
class TfmClients;
class TfmHelp;
class TfmOpt;
class TfmTicket;
class TGridFooter;
class TLogView;
class TPositionsTab;
class TSignalsTab;

// The main window: the view over the core. It carries the commands on a tool bar, in the
// menus and in the tray icon's menu, shows the tables and the operation log on tabs.
class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    TfmMain(TMainCore& core, QWidget* parent = nullptr);
    ~TfmMain() override;

    QAction* actStartWatch = nullptr;
    QAction* actStopWatch = nullptr;
    QAction* actSendNewOrderManual = nullptr;
    QAction* actSendKillOrderManual = nullptr;
    QAction* actKillSwitch = nullptr;
    QAction* actResumeTrading = nullptr;
    QAction* actClients = nullptr;
    QAction* actOpt = nullptr;
    QAction* actConnectToBase = nullptr;
    QAction* actExit = nullptr;
    QAction* actHelpCont = nullptr;
    QAction* actAbout = nullptr;
    QAction* actSaveCsv = nullptr; // the current tab's grid to a CSV file
    QAction* actAcknowledgeAlarms = nullptr; // the faults and refusals seen
    QToolBar* ToolBar1 = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    TDataGrid* grdClientOpenPositions = nullptr;
    TPositionsTab* tabPositions = nullptr; // the first tab: grdClientOpenPositions or its netted rows
    TDataGrid* RxDBGrid1 = nullptr; // OpenPositions
    TDataGrid* RxDBGrid2 = nullptr; // ActiveOrders
    TDataGrid* RxDBGrid4 = nullptr; // FilledOrders
    TDataGrid* RxDBGrid3 = nullptr; // CanceledOrders
    TDataGrid* RxDBGrid5 = nullptr; // tParam
    TDataGrid* DBGrid1 = nullptr;   // tOrderNumber
    TDataGrid* grdRiskRefusals = nullptr; // the lines the pre-trade limits refused
    TSignalsTab* tabSignals = nullptr;    // one row per strategy order of the run
    TDataGrid* grdPortfolio = nullptr;
    TGridFooter* grdPortfolioFooter = nullptr;
    TLogView* mLog = nullptr;
    QSystemTrayIcon* RxTrayIcon1 = nullptr;
    TfmAbout* fmAbout = nullptr;
    TfmClients* fmClients = nullptr;
    TfmHelp* fmHelp = nullptr;
    // A window of its own, centred on the screen; the main window deletes it.
    TfmOpt* fmOpt = nullptr;
    // The order ticket the manual commands show before they send.
    TfmTicket* fmTicket = nullptr;
    // The six panels of StatusBar1.
    std::array<QLabel*, 6> StatusPanels{};
    // The alarm panel after them: red with the most serious alarm while any stands; a
    // click on it acknowledges the faults and refusals.
    QLabel* pnAlarm = nullptr;
    // Asks where to save a grid's rows, offering the suggested file; empty when the
    // operator cancels. A test answers in the operator's place.
    std::function<QString(QWidget* owner, const QString& suggested)> SaveFileChooser;

    // Shows the window as it was left at the last exit (the [Window] section of the
    // settings file); maximized, as always, when there is nothing to restore.
    void ShowAsRemembered();
    // Writes the window's layout to the settings file; a failure is logged.
    void RememberState();

    void MinimizeToTray();
    void RestoreFromTray();
    // After the operator changed the tab: the manual order commands are enabled on the
    // pages of active and filled orders while the alert database is connected.
    void PageControl1Change();
    // The grid of the current tab; none on the log's tab.
    QTableView* CurrentGrid() const;
    // Saves the grid's rows to a CSV file the operator chooses, and logs where.
    void SaveGridAsCsv(QTableView* grid, const QString& title);
    // The page of the manual order commands that is shown.
    TManualPage ShownManualPage() const;

protected:
    void changeEvent(QEvent* event) override;
    // Closing ends the program; while orders are being watched the operator is asked first.
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    // A click on the alarm panel.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Puts the save command into every grid's context menu.
    void AddSaveCsvCommands();
    void CreateActions();
    // The keys of the commands, shown beside them in the menus.
    void AssignShortcuts();
    // Applies what the settings file remembers of the layout; false when nothing.
    bool RestoreState();
    // The window's width before it is first shown: every tab's title fits.
    void FitTabs();
    // The first portfolio rows give the portfolio pane the height to show every client,
    // up to a third of the window; a remembered split is kept.
    void FitPortfolioPane();
    void CreateToolBar();
    void CreateMenus();
    void CreatePages();
    // The status in words beside the report's number, the outcome of each order in the
    // order grids.
    void ShowWords();
    // The signals page and the order grids' outcomes are read again once the event loop
    // turns: the table tick, a connection, a transaction sent or answered each ask.
    void ScheduleSignalsRefresh();
    void RefreshSignals();
    void CreateTray();
    void CreateStatusBar();
    void ShowStatusPanels(const TStatusTexts& texts);
    // The alarm panel, the tray's picture and the acknowledge command as the alarms stand.
    void ShowAlarms();
    // A new alarm: a balloon from the tray (the beep has sounded).
    void TellAlarm(const QString& text);
    void ShowCommandStates();
    // Each watch cycle shows the next frame of the watch animation, after the fourth the
    // first again.
    void AdvanceWatchIcon();
    void ShowWatchFrame(int frame);
    void actAboutExecute();
    // Asks once (Enter confirms), then runs the core's kill switch.
    void actKillSwitchExecute();
    // A manual command: its ticket first; the send only once the operator confirms it.
    void ShowManualTicket(TManualPage page, bool kill);
    void TicketClosed(int result);
    // The settings dialog cycle.
    void actOptExecute();
    // Refills the portfolio grid's footer from the core's totals of the portfolio.
    void UpdatePortfolioSum();
    // The manual's contents; F1 opens its topic 1, the main window.
    void actHelpContExecute();
    void ShowHelpTopic1();

    TMainCore& FCore;
    std::array<QIcon, 4> WatchIcons;
    // The frame of the watch animation shown last while watching (0 to 3); frame 0 is
    // also the idle picture. Stopping does not reset it.
    int IconIndex = 0;
    bool FWasMaximized = false; // before it was minimized to the tray
    bool FSignalsRefreshPending = false;
    QString FSignalsFailure; // the last failure of the signals page, logged once
    QString FCsvFolder;      // where the operator saved a grid last
    bool FSplitSet = false;  // the split was remembered or fitted: it is the operator's now
};
