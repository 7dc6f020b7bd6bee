/*
 * The program's main window: it builds the commands, tool bar, menus and tray menu over one set of
 * actions, then the tab pages of data grids, the log view and the signals tab above a portfolio
 * pane with a totals footer, and a status bar led by an alarm panel. Signals from the core drive
 * it: command states, status texts, alarms, watch picture frames, portfolio totals and a deferred
 * refresh of the signals tab. Commands that may fail run inside FCore.RunGuarded. The window's
 * geometry, split, tab, grid layouts and CSV folder are read back by ShowAsRemembered and written
 * by closeEvent. FSplitSet and FWasMaximized carry state between the layout, minimize and restore
 * handlers.
 */
#include "shell/ui/MainWindow.h"

#include "base/Error.h"
#include "base/ProgramVersion.h"
#include "data/Settings.h"
#include "data/WindowState.h"
#include "shell/ui/About.h"
#include "shell/ui/Clients.h"
#include "shell/ui/DataGrid.h"
#include "shell/ui/GridColumns.h"
#include "shell/ui/GridExport.h"
#include "shell/ui/GridFooter.h"
#include "shell/ui/HelpWindow.h"
#include "shell/ui/LogView.h"
#include "shell/ui/OptionsDialog.h"
#include "shell/ui/OrderOutcomes.h"
#include "shell/ui/PositionsTab.h"
#include "shell/ui/ProgramIcons.h"
#include "shell/ui/SignalsTab.h"
#include "shell/ui/TicketDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTableView>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QScreen>
#include <QTabBar>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>
#include <QToolBar>
#include <QTimer>

namespace {
// Read once, when the program starts; the window title, the kill switch confirmation and the
// tray's tool tips and balloons are all built from it.
const QString kTitle = ProgramCaption();
// The alarm panel's widest size; ShowAlarms elides the panel text to a little less than this, so
// the text fits inside the frame.
const int kAlarmPanelWidth = 460;
}

// The order of steps matters: the tool bar, menus and tray add actions that CreateActions must
// have made, FitTabs measures the tab bar CreatePages made, and ShowAlarms at the end needs the
// tray icon and the alarm panel. fmOpt receives actConnectToBase, so it also comes after
// CreateActions.
TfmMain::TfmMain(TMainCore& core, QWidget* parent)
    : QMainWindow(parent), FCore(core), WatchIcons(MakeWatchIcons())
{
    // An empty display name keeps Qt from adding the application's name to the window title, which
    // kTitle and ShowCommandStates set in full.
    QApplication::setApplicationDisplayName(QString());
    setWindowTitle(kTitle);
    setWindowIcon(ApplicationIcon());
    // A starting size only: FitTabs may widen it, and ShowAsRemembered may replace it with the
    // remembered geometry or maximize.
    resize(992, 712);
    CreateActions();
    CreateToolBar();
    CreateMenus();
    CreatePages();
    FitTabs();
    CreateTray();
    CreateStatusBar();
    fmAbout = new TfmAbout(this);
    fmClients = new TfmClients(FCore.DatMod().tClients(), FCore.Environment(), this);
    fmHelp = new TfmHelp(this);
    // Made without a parent, unlike the other dialogs, so the destructor deletes it.
    fmOpt = new TfmOpt(FCore, actConnectToBase);
    fmTicket = new TfmTicket(this);
    // The ticket dialog's close, by either button, is where an order is sent or the ticket
    // cancelled; see TicketClosed.
    connect(fmTicket, &QDialog::finished, this, &TfmMain::TicketClosed);

    connect(&FCore, &TMainCore::CommandsChanged, this, &TfmMain::ShowCommandStates);
    connect(&FCore, &TMainCore::WatchCycleStarted, this, &TfmMain::AdvanceWatchIcon);
    connect(&FCore, &TMainCore::WatchingChanged, this, [this](bool watching) {
        // Stopping shows the idle picture; the frame count goes on from where it was.
        if (!watching)
            ShowWatchFrame(0);
    });
    // The same StatusChanged signal also schedules a signals refresh below, so one status change
    // both redraws the panels and rereads the signals.
    connect(&FCore, &TMainCore::StatusChanged, this, &TfmMain::ShowStatusPanels);
    connect(&FCore, &TMainCore::AlarmsChanged, this, &TfmMain::ShowAlarms);
    connect(&FCore, &TMainCore::AlarmRaised, this, &TfmMain::TellAlarm);
    connect(&FCore, &TMainCore::PortfolioChanged, this, &TfmMain::UpdatePortfolioSum);
    // The report grid is read again on the table tick and at a connection (both tell the
    // portfolio first); the signals follow it, and also each transaction sent or answered.
    connect(&FCore, &TMainCore::PortfolioChanged, this, &TfmMain::ScheduleSignalsRefresh);
    connect(&FCore, &TMainCore::StatusChanged, this, &TfmMain::ScheduleSignalsRefresh);
    // Shows the starting states at once: the enabled commands and the alarm panel are otherwise
    // set only when the core signals a change.
    ShowCommandStates();
    ShowAlarms();
}

TfmMain::~TfmMain()
{
    // Only fmOpt has no parent; the other dialogs and the widgets go with the window.
    delete fmOpt;
}

void TfmMain::CreateActions()
{
    // Every action is owned by the window; the caption and the tool tip may differ, as the tool
    // bar shows the tool tip.
    auto make = [this](const QString& caption, const QString& hint, const QIcon& icon) {
        auto* action = new QAction(icon, caption, this);
        action->setToolTip(hint);
        return action;
    };
    actStartWatch = make(QStringLiteral("Начать загрузку"), QStringLiteral("Начать загрузку"),
                         ProgramIcon(QStringLiteral("start-watch")));
    actStopWatch = make(QStringLiteral("Остановить загрузку"), QStringLiteral("Остановить загрузку"),
                        ProgramIcon(QStringLiteral("stop-watch")));
    actSendNewOrderManual = make(QStringLiteral("Отправить ордер в Quik"),
                                 QStringLiteral("Выставить ордер вручную"),
                                 ProgramIcon(QStringLiteral("send-order")));
    actSendKillOrderManual = make(QStringLiteral("actSendKillOrderManual"), QStringLiteral("Отменить ордер"),
                                  ProgramIcon(QStringLiteral("kill-order")));
    actClients = make(QStringLiteral("Клиенты"), QStringLiteral("Клиенты"),
                      ProgramIcon(QStringLiteral("clients")));
    actOpt = make(QStringLiteral("&Настройки..."), QStringLiteral("Настройки"),
                  ProgramIcon(QStringLiteral("settings")));
    actConnectToBase = make(QStringLiteral("Подключиться"), QStringLiteral("Подключиться к базам данных"),
                            ProgramIcon(QStringLiteral("connect")));
    actExit = make(QStringLiteral("&Выход"), QStringLiteral("Выход"),
                   ProgramIcon(QStringLiteral("exit")));
    actHelpCont = make(QStringLiteral("Вызов справки"), QStringLiteral("Справка"),
                       ProgramIcon(QStringLiteral("help")));
    actAbout = make(QStringLiteral("&О программе..."), QStringLiteral("О программе..."), QIcon());
    actKillSwitch = make(QStringLiteral("Аварийная остановка"),
                         QStringLiteral("Аварийная остановка: снять все заявки и блокировать новые ордера"),
                         ProgramIcon(QStringLiteral("kill-switch")));
    actResumeTrading = make(QStringLiteral("Возобновить торговлю"), QStringLiteral("Возобновить торговлю"),
                            ProgramIcon(QStringLiteral("resume-trading")));
    // The manual order commands start off: PageControl1Change turns them on only on an orders page
    // with conOmega connected.
    actSendNewOrderManual->setEnabled(false);
    actSendKillOrderManual->setEnabled(false);
    // ShowCommandStates turns this on while the kill switch is engaged.
    actResumeTrading->setEnabled(false);
    actSaveCsv = make(QStringLiteral("Сохранить в CSV..."),
                      QStringLiteral("Сохранить строки таблицы текущей вкладки в файл CSV"),
                      ProgramIcon(QStringLiteral("save-csv")));
    actAcknowledgeAlarms = make(QStringLiteral("Сбросить тревогу"),
                                QStringLiteral("Отметить сбои и отказы как просмотренные"),
                                ProgramIcon(QStringLiteral("alarm")));
    // ShowAlarms enables it while there are alarms that can be acknowledged.
    actAcknowledgeAlarms->setEnabled(false);
    connect(actAcknowledgeAlarms, &QAction::triggered, this, [this] { FCore.AcknowledgeAlarms(); });
    // After every action exists, as the shortcuts are set on them.
    AssignShortcuts();

    // The watch and connection commands run inside FCore.RunGuarded, like the other commands that
    // reach the data.
    connect(actStartWatch, &QAction::triggered, this,
            [this] { FCore.RunGuarded([this] { FCore.Watch().actStartWatchExecute(); }); });
    connect(actStopWatch, &QAction::triggered, this,
            [this] { FCore.RunGuarded([this] { FCore.Watch().actStopWatchExecute(); }); });
    connect(actConnectToBase, &QAction::triggered, this,
            [this] { FCore.RunGuarded([this] { FCore.Watch().actConnectToBaseExecute(); }); });
    // The ticket is made for the page now shown; the second argument chooses a cancel ticket over
    // a new order.
    connect(actSendNewOrderManual, &QAction::triggered, this, [this] { ShowManualTicket(ShownManualPage(), false); });
    connect(actSendKillOrderManual, &QAction::triggered, this, [this] { ShowManualTicket(ShownManualPage(), true); });
    connect(actKillSwitch, &QAction::triggered, this, &TfmMain::actKillSwitchExecute);
    connect(actResumeTrading, &QAction::triggered, this, [this] { FCore.actResumeTradingExecute(); });
    connect(actClients, &QAction::triggered, this,
            [this] { FCore.RunGuarded([this] { fmClients->actClientsExecute(); }); });
    connect(actAbout, &QAction::triggered, this, &TfmMain::actAboutExecute);
    connect(actOpt, &QAction::triggered, this, &TfmMain::actOptExecute);
    connect(actHelpCont, &QAction::triggered, this, &TfmMain::actHelpContExecute);
    // F1 has its own action, kept out of the menus and tool bar, and opens help topic 1, while
    // actHelpCont opens topic 0.
    auto* helpKey = new QAction(this);
    helpKey->setShortcut(QKeySequence(Qt::Key_F1));
    helpKey->setShortcutContext(Qt::WindowShortcut);
    connect(helpKey, &QAction::triggered, this, &TfmMain::ShowHelpTopic1);
    addAction(helpKey);
    // Closing goes through closeEvent, where the core may refuse the exit.
    connect(actExit, &QAction::triggered, this, &QWidget::close);
    // Nothing is saved when the current page has no table, as on the log page.
    connect(actSaveCsv, &QAction::triggered, this, [this] {
        if (QTableView* grid = CurrentGrid())
            SaveGridAsCsv(grid, PageControl1->tabText(PageControl1->currentIndex()));
    });
    // Kept in a member, and SaveGridAsCsv asks for the path only through it; the dialog returns an
    // empty string when the operator cancels.
    SaveFileChooser = [](QWidget* owner, const QString& suggested) {
        return QFileDialog::getSaveFileName(owner, QStringLiteral("Сохранить в CSV"), suggested,
                                            QStringLiteral("Файлы CSV (*.csv);;Все файлы (*)"));
    };
}

void TfmMain::AssignShortcuts()
{
    // The manual send has no key: an order goes out only from its ticket, by a click.
    actStartWatch->setShortcut(QKeySequence(Qt::Key_F5));
    actStopWatch->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5));
    actConnectToBase->setShortcut(QKeySequence(Qt::Key_F9));
    actOpt->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    actKillSwitch->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_K));
    actSaveCsv->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    actExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Each works wherever the focus is in the window, the tool bar or menu hidden or not.
    for (QAction* action : {actStartWatch, actStopWatch, actConnectToBase, actOpt, actKillSwitch, actSaveCsv, actExit}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
}

void TfmMain::CreateToolBar()
{
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A null entry stands for a separator. The tool bar leaves out actResumeTrading,
    // actAcknowledgeAlarms, actSaveCsv and actAbout; they are in the menus.
    for (QAction* action : {actStartWatch, actStopWatch, static_cast<QAction*>(nullptr), actSendNewOrderManual,
                            actSendKillOrderManual, static_cast<QAction*>(nullptr), actKillSwitch,
                            static_cast<QAction*>(nullptr), actClients, actOpt,
                            actConnectToBase, static_cast<QAction*>(nullptr), actExit, actHelpCont}) {
        if (action)
            ToolBar1->addAction(action);
        else
            ToolBar1->addSeparator();
    }
}

void TfmMain::CreateMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
    file->setObjectName(QStringLiteral("mnFile"));
    file->addAction(actStartWatch);
    file->addAction(actStopWatch);
    file->addSeparator();
    file->addAction(actKillSwitch);
    file->addAction(actResumeTrading);
    file->addAction(actAcknowledgeAlarms);
    file->addSeparator();
    file->addAction(actSaveCsv);
    file->addSeparator();
    file->addAction(actExit);

    QMenu* settings = menuBar()->addMenu(QStringLiteral("&Настройки"));
    settings->setObjectName(QStringLiteral("mnSettings"));
    // The clients command under its own menu caption; it stays the same command.
    QAction* clientsItem = settings->addAction(actClients->icon(), QStringLiteral("Клиенты..."));
    clientsItem->setObjectName(QStringLiteral("mnClients"));
    clientsItem->setToolTip(actClients->toolTip());
    clientsItem->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    clientsItem->setShortcutContext(Qt::WindowShortcut);
    clientsItem->setEnabled(actClients->isEnabled());
    // Added to the window as well, so Ctrl+Alt+C works with the menu closed.
    addAction(clientsItem);
    connect(clientsItem, &QAction::triggered, actClients, &QAction::trigger);
    // Keeps the menu item enabled exactly when actClients is.
    connect(actClients, &QAction::enabledChanged, clientsItem, &QAction::setEnabled);
    settings->addAction(actOpt);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Справка"));
    help->setObjectName(QStringLiteral("mnHelp"));
    help->addAction(actHelpCont);
    help->addAction(actAbout);
}

// The order of the tabs counts: RestoreState and RememberState keep the current tab by index, and
// ShownManualPage tells the orders pages apart by their widgets.
void TfmMain::CreatePages()
{
    TDatMod& data = FCore.DatMod();
    TEnvironment& environment = FCore.Environment();
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true);
    auto addGrid = [&](TTable& table, QList<TGridColumn> columns, const QString& name, const QString& caption) {
        auto* grid = new TDataGrid(table, std::move(columns), environment, PageControl1);
        grid->setObjectName(name);
        PageControl1->addTab(grid, caption);
        return grid;
    };
    // Made directly rather than by addGrid: the tab page is the TPositionsTab that wraps it, and
    // AddSaveCsvCommands finds the grid inside that page.
    grdClientOpenPositions = new TDataGrid(data.tClientOpenPositions(), grdClientOpenPositionsColumns(), environment,
                                           PageControl1);
    grdClientOpenPositions->setObjectName(QStringLiteral("grdClientOpenPositions"));
    grdClientOpenPositions->AllowEditing();
    tabPositions = new TPositionsTab(grdClientOpenPositions, data.conQuikData(), PageControl1);
    tabPositions->setObjectName(QStringLiteral("tabPositions"));
    PageControl1->addTab(tabPositions, QStringLiteral("Открытые позиции (QUIK)"));
    RxDBGrid1 = addGrid(data.tOpenPisitions(), OpenPositionsColumns(), QStringLiteral("RxDBGrid1"),
                        QStringLiteral("Открытые позиции (Omega)"));
    RxDBGrid2 = addGrid(data.tActiveOrders(), ActiveOrdersColumns(), QStringLiteral("RxDBGrid2"),
                        QStringLiteral("Активные ордера"));
    RxDBGrid4 = addGrid(data.tFilledOrders(), FilledOrdersColumns(), QStringLiteral("RxDBGrid4"),
                        QStringLiteral("Исполненные ордера"));
    RxDBGrid4->AllowTitleSort();
    RxDBGrid3 = addGrid(data.tCanceledOrders(), CanceledOrdersColumns(), QStringLiteral("RxDBGrid3"),
                        QStringLiteral("Снятые ордера"));
    RxDBGrid5 = addGrid(data.tParam(), QuotesColumns(), QStringLiteral("RxDBGrid5"), QStringLiteral("Котировки"));
    DBGrid1 = addGrid(data.tOrderNumber(), OrderNumberColumns(), QStringLiteral("DBGrid1"),
                      QStringLiteral("Отчет по транзакциям"));
    // A TLogView is not a QTableView, so CurrentGrid finds no table on this page and CSV saving is
    // off there.
    mLog = new TLogView(FCore.Log().Lines(), PageControl1);
    mLog->setObjectName(QStringLiteral("mLog"));
    PageControl1->addTab(mLog, QStringLiteral("Журнал"));
    grdRiskRefusals = addGrid(data.tRiskRefusals(), grdRiskRefusalsColumns(), QStringLiteral("grdRiskRefusals"),
                              QStringLiteral("Отказы"));
    const TSettings& settings = FCore.Settings();
    // The lambda holds a reference to the core's settings, so the tab reads the current
    // StragglerSeconds at each call and an edit in the options applies without rebuilding it.
    tabSignals = new TSignalsTab(data.conQuikData(), data.conOmega(), environment,
                                 [&settings] { return settings.StragglerSeconds; }, PageControl1);
    tabSignals->setObjectName(QStringLiteral("tabSignals"));
    PageControl1->addTab(tabSignals, QStringLiteral("Сигналы"));
    // After all pages: ShowWords reaches DBGrid1, the three order grids and the signals tab.
    ShowWords();
    PageControl1->setCurrentIndex(0);
    // Connected after the tabs are added, so adding the first tab does not run PageControl1Change
    // before the window is built.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfmMain::PageControl1Change);

    grdPortfolio = new TDataGrid(data.tPortfolio(), PortfolioColumns(), environment, this);
    grdPortfolio->setObjectName(QStringLiteral("grdPortfolio"));
    grdPortfolio->setAlternatingRowColors(true);
    QPalette palette = grdPortfolio->palette();
    // Alternating rows in this pane are tinted apart from the default palette.
    palette.setColor(QPalette::AlternateBase, QColor(240, 251, 255));
    grdPortfolio->setPalette(palette);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->addWidget(PageControl1);
    auto* portfolio = new QWidget(this);
    auto* portfolioLayout = new QVBoxLayout(portfolio);
    portfolioLayout->setContentsMargins(0, 0, 0, 0);
    portfolioLayout->setSpacing(0);
    // Moved into the pane that also holds its footer; the footer is sized to the grid's columns.
    grdPortfolio->setParent(portfolio);
    grdPortfolioFooter = new TGridFooter(*grdPortfolio, portfolio);
    grdPortfolioFooter->setObjectName(QStringLiteral("grdPortfolioFooter"));
    portfolioLayout->addWidget(grdPortfolio);
    portfolioLayout->addWidget(grdPortfolioFooter);
    Splitter1->addWidget(portfolio);
    // The pages take any extra height; the portfolio pane starts small and is grown later by
    // FitPortfolioPane.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({600, 72 + grdPortfolioFooter->height()});
    setCentralWidget(Splitter1);
    // Fitted once the rows are laid out: at the start the window is not shown yet.
    auto fitSoon = [this] { QTimer::singleShot(0, this, &TfmMain::FitPortfolioPane); };
    connect(&grdPortfolio->GridModel(), &QAbstractItemModel::modelReset, this, fitSoon);
    connect(&grdPortfolio->GridModel(), &QAbstractItemModel::rowsInserted, this, fitSoon);
    // Last, when every grid, the portfolio one included, exists.
    AddSaveCsvCommands();
}

// Widens only, never narrows. For example, with a tab bar hint of 1100 the wanted width is 1116;
// on a screen 1920 wide that exceeds 992 and the window becomes 1116 wide, while on a screen 1024
// wide it becomes 1024.
void TfmMain::FitTabs()
{
    // Out of maximized, the window is still wide enough for every tab's title, as far as
    // the screen allows.
    int wanted = PageControl1->tabBar()->sizeHint().width() + 16;
    if (const QScreen* shown = screen())
        wanted = std::min(wanted, shown->availableGeometry().width());
    if (wanted > width())
        resize(wanted, height());
}

// Grows the portfolio pane once to fit its rows, up to a third of the split. FSplitSet is set
// before the sizes are compared, so later resets or new rows never move a split the operator may
// have set, and a split restored by RestoreState keeps it from running at all.
void TfmMain::FitPortfolioPane()
{
    const int rows = grdPortfolio->GridModel().rowCount();
    if (FSplitSet || rows == 0 || !isVisible())
        return;
    FSplitSet = true;
    const QList<int> sizes = Splitter1->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // What the pane holds besides its rows (titles, footer, frame) stays; the rows get
    // their full height, and a scroll bar when the columns are wider than the pane.
    const int around = sizes.value(1) - grdPortfolio->viewport()->height();
    const bool scrolls = grdPortfolio->horizontalHeader()->length() > grdPortfolio->viewport()->width();
    // Added only when the bar will appear and is not shown yet; a shown bar already takes its
    // height out of the viewport.
    const int scrollBar = scrolls && !grdPortfolio->horizontalScrollBar()->isVisible()
                              ? grdPortfolio->horizontalScrollBar()->sizeHint().height()
                              : 0;
    const int wanted = around + scrollBar + rows * grdPortfolio->verticalHeader()->defaultSectionSize();
    const int pane = std::min(wanted, total / 3);
    if (pane > sizes.value(1))
        Splitter1->setSizes({total - pane, pane});
}

// Gives every table a context menu with a save command of its own, carrying the title of its tab;
// pages that hold tables within them give one to each.
void TfmMain::AddSaveCsvCommands()
{
    auto add = [this](QTableView* grid, const QString& title) {
        auto* save = new QAction(actSaveCsv->icon(), actSaveCsv->text(), grid);
        save->setToolTip(QStringLiteral("Сохранить строки таблицы в файл CSV"));
        connect(save, &QAction::triggered, this, [this, grid, title] { SaveGridAsCsv(grid, title); });
        grid->addAction(save);
        grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    };
    for (int i = 0; i < PageControl1->count(); ++i) {
        const QString title = PageControl1->tabText(i);
        QWidget* page = PageControl1->widget(i);
        if (auto* grid = qobject_cast<QTableView*>(page))
            add(grid, title);
        for (QTableView* grid : page->findChildren<QTableView*>())
            add(grid, title);
    }
    // The portfolio grid is outside the tab widget, so the loop above does not reach it.
    add(grdPortfolio, QStringLiteral("Портфель"));
    // Set for the first page here; PageControl1Change keeps it up to date afterwards.
    actSaveCsv->setEnabled(CurrentGrid() != nullptr);
}

// Returns null when the page holds no table at all, as the log page does; grids.value(0) yields
// null on an empty list.
QTableView* TfmMain::CurrentGrid() const
{
    QWidget* page = PageControl1->currentWidget();
    if (!page)
        return nullptr;
    if (auto* grid = qobject_cast<QTableView*>(page))
        return grid;
    // A page of several grids: the one the operator is in, else the first one shown.
    const QList<QTableView*> grids = page->findChildren<QTableView*>();
    for (QTableView* grid : grids) {
        if (grid->hasFocus())
            return grid;
    }
    for (QTableView* grid : grids) {
        if (grid->isVisibleTo(page))
            return grid;
    }
    return grids.value(0);
}

void TfmMain::SaveGridAsCsv(QTableView* grid, const QString& title)
{
    FCore.RunGuarded([&] {
        // The first save of a run that remembered no folder starts in the user's documents folder.
        if (FCsvFolder.isEmpty())
            FCsvFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The ampersands that mark mnemonics in a tab title are dropped; the time is written with
        // hyphens, as colons are not allowed in Windows file names.
        const QString name = QStringLiteral("%1 %2.csv")
                                 .arg(QString(title).remove(QLatin1Char('&')),
                                      FCore.Environment().Now().toString(QStringLiteral("yyyy-MM-dd HH-mm")));
        const QString path = SaveFileChooser(this, QDir(FCsvFolder).filePath(name));
        if (path.isEmpty())
            return;
        // The folder of the chosen file becomes the start for the next save and is kept by
        // RememberState.
        FCsvFolder = QFileInfo(path).absolutePath();
        const int rows = SaveGridCsv(*grid, path);
        FCore.Log().AddToLog(QStringLiteral("Таблица «%1» сохранена в файл %2, строк: %3")
                                 .arg(title, QDir::toNativeSeparators(path))
                                 .arg(rows));
    });
}

void TfmMain::ShowWords()
{
    // The status words column is looked up by title, so a change to the column order does not move
    // the delegate.
    const int statusWords = ColumnTitled(OrderNumberColumns(), kStatusWordsTitle);
    DBGrid1->setItemDelegateForColumn(statusWords, new TStatusWordDelegate(DBGrid1));
    TOrderOutcomes& outcomes = tabSignals->Outcomes();
    // Only the filled orders grid marks its outcome column as filled.
    const struct {
        TDataGrid* Grid;
        QList<TGridColumn> Columns;
        bool Filled;
    } orderGrids[] = {{RxDBGrid2, ActiveOrdersColumns(), false},
                      {RxDBGrid4, FilledOrdersColumns(), true},
                      // A cancelled order's number column names the active order it withdrew.
                      {RxDBGrid3, CanceledOrdersColumns(), false}};
    for (const auto& order : orderGrids) {
        order.Grid->setItemDelegateForColumn(ColumnTitled(order.Columns, kOutcomeTitle),
                                             new TOrderOutcomeDelegate(outcomes, order.Filled, order.Grid));
        // Each order grid repaints whenever the outcomes change, as the delegate draws from them
        // and the table data may be unchanged.
        connect(&outcomes, &TOrderOutcomes::Changed, order.Grid->viewport(), qOverload<>(&QWidget::update));
    }
}

// Merges the signals that arrive within one pass of the event loop into a single Refresh: a
// PortfolioChanged and a StatusChanged from the same tick run it once.
void TfmMain::ScheduleSignalsRefresh()
{
    if (FSignalsRefreshPending)
        return;
    FSignalsRefreshPending = true;
    QTimer::singleShot(0, this, &TfmMain::RefreshSignals);
}

void TfmMain::RefreshSignals()
{
    // Cleared before the refresh, so a signal raised during Refresh schedules another pass.
    FSignalsRefreshPending = false;
    // Read on every tick: a failure goes to the log once, not into a box at every tick.
    try {
        tabSignals->Refresh();
        // Cleared on success, so the same failure after a good read is logged again.
        FSignalsFailure.clear();
    } catch (const std::exception& error) {
        const QString text = ErrorText(error);
        if (text != FSignalsFailure) {
            FSignalsFailure = text;
            FCore.RunGuarded([this, &text] {
                FCore.Log().AddToLog(QStringLiteral("Вкладка «Сигналы» не обновлена: ") + text);
            });
        }
    }
}

void TfmMain::CreateTray()
{
    // The tray menu shares the window's actions, so their enabled states follow ShowCommandStates
    // and PageControl1Change.
    RxTrayIcon1 = new QSystemTrayIcon(ApplicationIcon(), this);
    auto* menu = new QMenu(this);
    menu->addAction(actStartWatch);
    menu->addAction(actStopWatch);
    menu->addSeparator();
    menu->addAction(actKillSwitch);
    menu->addAction(actResumeTrading);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Восстановить"), this, [this] { RestoreFromTray(); });
    menu->addAction(QStringLiteral("Выход"), this, &QWidget::close);
    RxTrayIcon1->setContextMenu(menu);
    // Without a system tray the icon stays hidden, and MinimizeToTray then leaves the window
    // minimized.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        RxTrayIcon1->show();
}

void TfmMain::CreateStatusBar()
{
    // Six panels at fixed positions; ShowStatusPanels writes them by index, in this order.
    const int widths[6] = {150, 140, 150, 300, 50, 50};
    const QString texts[6] = {QStringLiteral("Подключение к Omega: Нет"),
                              QStringLiteral("Подключение к Quik: Нет"),
                              QStringLiteral("Связь Quik с сервером: Н/Д"),
                              QStringLiteral("Отправлено транзакций: 0/0/0"),
                              QStringLiteral("SINGLE"), QString()};
    for (int i = 0; i < 6; ++i) {
        StatusPanels[i] = new QLabel(texts[i], this);
        StatusPanels[i]->setMinimumWidth(widths[i]);
        StatusPanels[i]->setFrameShape(QFrame::Panel);
        StatusPanels[i]->setFrameShadow(QFrame::Sunken);
        statusBar()->addWidget(StatusPanels[i]);
    }
    pnAlarm = new QLabel(this);
    pnAlarm->setObjectName(QStringLiteral("pnAlarm"));
    pnAlarm->setFrameShape(QFrame::Panel);
    pnAlarm->setFrameShadow(QFrame::Sunken);
    pnAlarm->setMinimumWidth(260); // readable before the other panels
    pnAlarm->setMaximumWidth(kAlarmPanelWidth);
    // The window's eventFilter turns a click on the panel into acknowledging the alarms.
    pnAlarm->installEventFilter(this);
    // First, where the eye starts: the panels after it may be cut off by a narrow window.
    statusBar()->insertWidget(0, pnAlarm);
}

void TfmMain::ShowAlarms()
{
    const TAlarms& alarms = FCore.Alarms();
    // With no alarms the panel is reset to its quiet look and the tray icon takes back the
    // window's current watch picture.
    actAcknowledgeAlarms->setEnabled(alarms.Acknowledgeable());
    if (!alarms.Any()) {
        pnAlarm->setText(QStringLiteral("Тревог нет"));
        pnAlarm->setToolTip(QString());
        pnAlarm->setStyleSheet(QString());
        pnAlarm->setCursor(Qt::ArrowCursor);
        RxTrayIcon1->setIcon(windowIcon()); // the watch picture the window shows
        RxTrayIcon1->setToolTip(kTitle);
        return;
    }
    QStringList lines;
    // One line per active alarm, for the tool tip; the panel itself shows the summary.
    for (const TAlarm& alarm : alarms.Active())
        lines << alarm.Text;
    // The whole text is in the tool tip; the panel shows what fits.
    pnAlarm->setText(pnAlarm->fontMetrics().elidedText(QStringLiteral("ТРЕВОГА: ") + alarms.Summary(), Qt::ElideRight,
                                                       kAlarmPanelWidth - 12));
    pnAlarm->setToolTip(lines.join(QLatin1Char('\n'))
                        + (alarms.Acknowledgeable() ? QStringLiteral("\n\nЩелчок — отметить сбои и отказы как просмотренные")
                                                    : QString()));
    pnAlarm->setStyleSheet(QStringLiteral("QLabel { background: #d01818; color: white; font-weight: bold; }"));
    // The pointing hand shows only when a click can acknowledge something.
    pnAlarm->setCursor(alarms.Acknowledgeable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    RxTrayIcon1->setIcon(ProgramIcon(QStringLiteral("alarm")));
    RxTrayIcon1->setToolTip(kTitle + QStringLiteral(" — ТРЕВОГА: ") + alarms.Summary());
}

void TfmMain::TellAlarm(const QString& text)
{
    // Balloon messages only when the tray icon is shown; the last argument is the display time in
    // milliseconds.
    if (RxTrayIcon1->isVisible())
        RxTrayIcon1->showMessage(kTitle + QStringLiteral(": тревога"), text, QSystemTrayIcon::Critical, 15000);
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event)
{
    // The event is passed on in every case, so the label still handles the release itself.
    if (watched == pnAlarm && event->type() == QEvent::MouseButtonRelease)
        FCore.AcknowledgeAlarms();
    return QMainWindow::eventFilter(watched, event);
}

bool TfmMain::event(QEvent* event)
{
    // A command's hint shows beside its button or menu item, never in the status bar: a
    // status message there would hide the six panels while the mouse rests on a button.
    if (event->type() == QEvent::StatusTip) {
        event->accept();
        return true;
    }
    return QMainWindow::event(event);
}

void TfmMain::ShowStatusPanels(const TStatusTexts& texts)
{
    StatusPanels[0]->setText(texts.Omega);
    StatusPanels[1]->setText(texts.Quik);
    StatusPanels[2]->setText(texts.ServerLink);
    StatusPanels[3]->setText(texts.Transactions);
    // A status without a mode leaves the mode panel's text as it was.
    if (texts.Mode)
        StatusPanels[4]->setText(*texts.Mode);
    StatusPanels[5]->setText(texts.Queue);
}

void TfmMain::ShowCommandStates()
{
    actStartWatch->setEnabled(FCore.actStartWatchEnabled());
    actStopWatch->setEnabled(FCore.actStopWatchEnabled());
    // The resume command is enabled exactly while the kill switch is engaged, so the same flag
    // drives the title.
    const bool engaged = FCore.actResumeTradingEnabled();
    actResumeTrading->setEnabled(engaged);
    // The block shows in the title, on the task bar too, until trading resumes.
    setWindowTitle(engaged ? kTitle + QStringLiteral(" — АВАРИЙНАЯ ОСТАНОВКА: новые ордера блокируются") : kTitle);
}

void TfmMain::actKillSwitchExecute()
{
    QMessageBox box(QMessageBox::Warning, kTitle,
                    QStringLiteral("Аварийная остановка: остановить загрузку ордеров, снять все действующие заявки "
                                   "и блокировать новые ордера до команды «Возобновить торговлю»?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("KillSwitchConfirmation"));
    // In a hurry the operator presses Enter: that confirms.
    box.setDefaultButton(QMessageBox::Yes);
    // Closing the box by its close button counts as No.
    if (box.exec() != QMessageBox::Yes)
        return;
    FCore.actKillSwitchExecute();
}

// Judged by widget identity; pages other than active and filled orders give Other, which disables
// the manual order commands.
TManualPage TfmMain::ShownManualPage() const
{
    QWidget* page = PageControl1->currentWidget();
    if (page == RxDBGrid2)
        return TManualPage::ActiveOrders;
    if (page == RxDBGrid4)
        return TManualPage::FilledOrders;
    return TManualPage::Other;
}

void TfmMain::PageControl1Change()
{
    // Evaluated when the tab changes, from the page and the state of conOmega at that moment.
    const bool enabled = ShownManualPage() != TManualPage::Other && FCore.DatMod().conOmega().Connected();
    actSendNewOrderManual->setEnabled(enabled);
    // The cancel command always follows the new order command.
    actSendKillOrderManual->setEnabled(actSendNewOrderManual->isEnabled());
    actSaveCsv->setEnabled(CurrentGrid() != nullptr);
}

void TfmMain::ShowManualTicket(TManualPage page, bool kill)
{
    // One ticket at a time: the open one is the operator's to answer first.
    if (fmTicket->isVisible())
        return;
    FCore.RunGuarded([this, page, kill] {
        TManualOrders& manual = FCore.ManualOrders();
        const std::optional<TManualTicket> ticket =
            kill ? manual.actSendKillOrderManualExecute(page) : manual.actSendNewOrderManualExecute(page);
        // The core may return no ticket, and then no dialog is shown.
        if (ticket)
            fmTicket->ShowTicket(*ticket);
    });
}

void TfmMain::TicketClosed(int result)
{
    // A dialog closed with no ticket leaves nothing to send or cancel.
    if (!fmTicket->Ticket())
        return;
    // A copy: the send may run a message loop in which the dialog is shown anew.
    const TManualTicket ticket = *fmTicket->Ticket();
    FCore.RunGuarded([this, result, &ticket] {
        // Only an accepted dialog sends; any other close, the Escape key included, cancels the
        // ticket.
        if (result == QDialog::Accepted)
            FCore.ManualOrders().SendTicket(ticket);
        else
            FCore.ManualOrders().TicketCancelled(ticket);
    });
}

void TfmMain::closeEvent(QCloseEvent* event)
{
    // A refused exit keeps the window open and saves nothing.
    if (!FCore.QueryExit()) {
        event->ignore();
        return;
    }
    RememberState();
    QMainWindow::closeEvent(event);
}

void TfmMain::ShowAsRemembered()
{
    const bool restored = RestoreState();
    // A first run, or remembered geometry that could not be applied, opens maximized, just as a
    // window that was maximized does.
    if (!restored || FWasMaximized)
        showMaximized();
    else
        show();
}

bool TfmMain::RestoreState()
{
    const TWindowState state = ReadWindowState(FCore.Settings().FileName());
    FCsvFolder = state.CsvFolder;
    FWasMaximized = state.Maximized;
    // The size first: the split is kept in pixels of the window's height.
    const bool placed = !state.Empty() && restoreGeometry(state.Geometry);
    // A tab index outside the current tab count is ignored and the current tab stays as it is.
    if (state.Tab >= 0 && state.Tab < PageControl1->count())
        PageControl1->setCurrentIndex(state.Tab);
    // Sizes are applied only when their count matches the splitter's panes; applying them sets
    // FSplitSet, so FitPortfolioPane leaves the restored split alone.
    if (state.SplitterSizes.size() == Splitter1->count()) {
        Splitter1->setSizes(state.SplitterSizes);
        FSplitSet = true;
    }
    // Each grid's columns and order; a grid whose text does not fit it starts as always.
    for (TDataGrid* grid : findChildren<TDataGrid*>()) {
        const auto layout = state.GridLayouts.constFind(grid->objectName());
        if (layout != state.GridLayouts.cend())
            grid->RestoreLayout(*layout);
    }
    return placed;
}

void TfmMain::RememberState()
{
    TWindowState state;
    // The geometry of the window as it is when not maximized, whatever it is now.
    state.Geometry = saveGeometry();
    // Minimized or in the tray, it was maximized when FWasMaximized says so.
    state.Maximized = isMaximized() || ((isMinimized() || isHidden()) && FWasMaximized);
    state.SplitterSizes = Splitter1->sizes();
    state.Tab = PageControl1->currentIndex();
    state.CsvFolder = FCsvFolder;
    // Grids by name: one without a name could not be told from another next time.
    for (const TDataGrid* grid : findChildren<TDataGrid*>()) {
        if (!grid->objectName().isEmpty())
            state.GridLayouts.insert(grid->objectName(), grid->LayoutText());
    }
    try {
        WriteWindowState(FCore.Settings().FileName(), state);
    } catch (const std::exception& error) {
        FCore.RunGuarded([&] { FCore.Log().AddToLog(QStringLiteral("Вид окна не сохранён: ") + ErrorText(error)); });
    }
}

void TfmMain::actAboutExecute()
{
    // The dialog is given its figures each time it is opened, so they are current.
    fmAbout->ShowLatency(FCore.RunLatency());
    // This run's counters, as the status bar shows them; the transaction number goes on
    // from earlier runs and would read as transactions sent.
    fmAbout->ShowCounters(FCore.Writer().TransMadeCount(), FCore.ResultReader().TransSentCount(),
                          FCore.ResultReader().TransDoneCount());
}

void TfmMain::actOptExecute()
{
    fmOpt->Execute();
}

void TfmMain::UpdatePortfolioSum()
{
    // Heard from the table tick and the connection; a failed read of the totals is
    // reported here, as the signal must not carry an exception back into the core.
    FCore.RunGuarded([this] {
        const std::optional<TPortfolioTotals> totals = FCore.PortfolioTotals();
        // With no totals the footer keeps its previous texts.
        if (!totals)
            return;
        const TRegional& regional = FCore.Environment().Regional;
        auto show = [this](const char* field, const QString& text) {
            // Footer cells are found by the model's field name, not by column position.
            grdPortfolioFooter->SetText(grdPortfolio->GridModel().ColumnOf(QLatin1String(field)), text);
        };
        auto number = [&regional](double value, int decimals) { return FormatNumber(value, decimals, regional); };
        show("id_client", QString::number(totals->Clients));
        show("openassets", number(totals->OpenAssets, 2));
        show("shorts", number(totals->Shorts, 2));
        show("longs", number(totals->Longs, 2));
        show("curassets", number(totals->CurAssets, 2));
        show("openallassets", number(totals->OpenAllAssets, 2));
        show("curallassets", number(totals->CurAllAssets, 2));
        // The margin is shown without decimals; the other amounts have two.
        show("margin", number(totals->AverageMargin, 0));
        // The leverage has no total.
        show("curleverage", number(totals->AverageCurLeverage, 2));
        show("change", number(totals->AverageChange, 2));
        show("profitloss", number(totals->ProfitLoss, 2));
    });
}

void TfmMain::actHelpContExecute()
{
    fmHelp->ShowTopic(0);
}

void TfmMain::ShowHelpTopic1()
{
    fmHelp->ShowTopic(1);
}

void TfmMain::AdvanceWatchIcon()
{
    // Cycles through four frames, 0 to 3: from frame 3 the next is 0.
    IconIndex = IconIndex == 3 ? 0 : IconIndex + 1;
    ShowWatchFrame(IconIndex);
}

void TfmMain::ShowWatchFrame(int frame)
{
    // The window icon always shows the frame, even while an alarm stands.
    setWindowIcon(WatchIcons[frame]);
    // While an alarm stands the tray keeps its picture.
    if (!FCore.Alarms().Any())
        RxTrayIcon1->setIcon(WatchIcons[frame]);
}

void TfmMain::MinimizeToTray()
{
    // Without a tray to come back from, hiding would lose the window: stay minimized.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        hide();
}

void TfmMain::RestoreFromTray()
{
    // Back as it was before the minimize: maximized if it was.
    if (FWasMaximized)
        showMaximized();
    else
        showNormal();
    // Raised and activated so the restored window comes to the front with focus, not merely shown.
    raise();
    activateWindow();
}

void TfmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // The base class runs first, and only a change that ends minimized is handled here.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        const auto* change = static_cast<QWindowStateChangeEvent*>(event);
        // The old state or the current one may carry the maximized flag: a window maximized and
        // then minimized has it in oldState, so FWasMaximized becomes true and RestoreFromTray
        // shows it maximized again.
        FWasMaximized = ((change->oldState() | windowState()) & Qt::WindowMaximized) != 0;
        MinimizeToTray();
    }
}
