/*
 * Lays out the signals page as a vertical splitter: the signals view over TSignalsModel above, and
 * the selected signal's accounts over TSignalAccountsModel below. Moving the signals view's
 * current row reads that signal's accounts through a TSignalReport of its own. Refresh reads the
 * signals, then the accounts, then the order grids' outcomes. The outcomes get their counts
 * through the signals model's CountsOf.
 */
#include "shell/ui/SignalsTab.h"

#include "data/Connection.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A read-only table view with one whole row selected at a time, rows the font's height plus 6
// pixels, and no row header.
QTableView* MakeView(QAbstractItemModel& model, const QString& name, QWidget* parent)
{
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(&model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}

// Each width is at least the header's hint: 60 asked for a title whose hint is 85 gives 85.
// Columns past the list keep their width.
void SizeColumns(QTableView* view, const QList<int>& widths)
{
    const QHeaderView* header = view->horizontalHeader();
    for (int column = 0; column < widths.size(); ++column)
        view->setColumnWidth(column, std::max(widths[column], header->sectionSizeHint(column)));
}

} // namespace

TSignalsTab::TSignalsTab(TConnection& bridge, TConnection& alerts, TEnvironment& environment,
                         std::function<int()> stragglerSeconds, QWidget* parent)
    : QWidget(parent), FBridge(bridge), FSignals(bridge, alerts, environment, std::move(stragglerSeconds)),
      FOutcomes([this](const QList<TSignalKey>& keys) { return FSignals.CountsOf(keys); }),
      FAccountsReport(bridge)
{
    splSignals = new QSplitter(Qt::Vertical, this);
    splSignals->setObjectName(QStringLiteral("splSignals"));
    grdSignals = MakeView(FSignals, QStringLiteral("grdSignals"), splSignals);
    grdSignalAccounts = MakeView(FAccounts, QStringLiteral("grdSignalAccounts"), splSignals);
    splSignals->addWidget(grdSignals);
    splSignals->addWidget(grdSignalAccounts);
    splSignals->setStretchFactor(0, 3);
    splSignals->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splSignals);
    // Wide enough for the title and for the usual values; the operator widens the rest.
    SizeColumns(grdSignals, {150, 95, 60, 60, 150, 50, 60, 60, 60, 60, 60, 50, 60, 60, 60, 130});
    SizeColumns(grdSignalAccounts, {80, 80, 95, 50, 210, 110, 160, 60, 60, 60});
    // The selection model exists once MakeView has set the model.
    connect(grdSignals->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        // A slot: a failed read leaves the accounts' grid empty instead of leaving it.
        try {
            ShowSelectedAccounts();
        } catch (...) {
            FAccounts.Show({});
        }
    });
}

void TSignalsTab::Refresh()
{
    // A box opened in the middle of a statement serves events: the next moment reads.
    if (!FBridge.Connected() || FBridge.Busy())
        return;
    // Signals are read first, so the selected row's key comes from the refreshed rows. A TError
    // from any step leaves Refresh without running the steps after it.
    FSignals.Refresh();
    ShowSelectedAccounts();
    FOutcomes.Renew();
}

void TSignalsTab::ShowSelectedAccounts()
{
    const QModelIndex current = grdSignals->selectionModel()->currentIndex();
    // With no current row or no connection, the accounts' grid is emptied rather than read.
    if (!current.isValid() || !FBridge.Connected()) {
        FAccounts.Show({});
        return;
    }
    FAccounts.Show(FAccountsReport.Accounts(FSignals.Key(current.row())));
}
