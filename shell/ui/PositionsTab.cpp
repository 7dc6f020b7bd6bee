/*
 * Builds the positions page: a check box switches a stacked widget between the booked-rows grid
 * passed in and a read-only table of netted rows, with a failure label between the bar and the
 * pages. RefreshNetted fills the five-column netted model from ReadNettedPositions over the bridge
 * connection. While the box is checked, any reset, layout change, insertion, removal or data
 * change in the booked grid's model starts a zero-interval single-shot timer. A burst of changes
 * therefore yields one read once control is back in the event loop. The timer is shared by the
 * constructor's slots, ShowNetted and RefreshNetted.
 */
#include "shell/ui/PositionsTab.h"

#include "base/Error.h"
#include "data/Connection.h"
#include "data/NettedPositions.h"
#include "shell/ui/DataGrid.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <cstdlib>

namespace {

// Makes one netted-grid cell. Qt::ItemIsEditable is not among its flags, so the cell cannot be
// edited even where a view allows editing. appendRow hands the item to the model, which then owns
// it.
QStandardItem* Cell(const QString& text, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable); // read-only
    item->setTextAlignment(alignment);
    return item;
}

} // namespace

TPositionsTab::TPositionsTab(TDataGrid* positions, TConnection& bridge, QWidget* parent)
    : QWidget(parent), grdClientOpenPositions(positions), FBridge(bridge)
{
    chNetted = new QCheckBox(QStringLiteral("Свёрнуто по клиенту, бумаге и стратегии"), this);
    chNetted->setObjectName(QStringLiteral("chNetted"));
    lblNettedFailure = new QLabel(this);
    lblNettedFailure->setObjectName(QStringLiteral("lblNettedFailure"));
    lblNettedFailure->setWordWrap(true);
    lblNettedFailure->hide();

    // Five columns, in the order RefreshNetted appends its cells: client code, symbol, strategy,
    // side, lots.
    FNetted = new QStandardItemModel(0, 5, this);
    FNetted->setHorizontalHeaderLabels({QStringLiteral("Код клиента"), QStringLiteral("Символ"),
                                        QStringLiteral("Стратегия"), QStringLiteral("Позиция"),
                                        QStringLiteral("Кол-во лот")});
    grdNettedPositions = new QTableView(this);
    grdNettedPositions->setObjectName(QStringLiteral("grdNettedPositions"));
    grdNettedPositions->setModel(FNetted);
    grdNettedPositions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdNettedPositions->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdNettedPositions->setSelectionMode(QAbstractItemView::SingleSelection);
    grdNettedPositions->verticalHeader()->setDefaultSectionSize(grdNettedPositions->fontMetrics().height() + 6);
    grdNettedPositions->verticalHeader()->hide();
    grdNettedPositions->horizontalHeader()->setHighlightSections(false);
    // Only the three text columns get widths; the side and lots columns keep the header's default.
    grdNettedPositions->setColumnWidth(0, 110);
    grdNettedPositions->setColumnWidth(1, 90);
    grdNettedPositions->setColumnWidth(2, 200);

    // The booked grid is added first, so it is the page shown while the box is off at start;
    // ShowNetted switches between the two pages.
    FPages = new QStackedWidget(this);
    FPages->addWidget(grdClientOpenPositions); // the page takes the grid as its child
    FPages->addWidget(grdNettedPositions);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 2, 4, 0);
    bar->addWidget(chNetted);
    bar->addStretch();
    layout->addLayout(bar);
    layout->addWidget(lblNettedFailure);
    // Stretch 1: the pages take all the height the bar and the label leave.
    layout->addWidget(FPages, 1);

    // The booked rows' grid changes when its table is read again (a tick, a booking, an
    // edit of the operator's): the netted rows follow once the event loop turns, one read
    // for all the changes of that moment.
    FRefresh.setSingleShot(true);
    FRefresh.setInterval(0);
    connect(&FRefresh, &QTimer::timeout, this, [this] { RefreshNetted(); });
    // The model is taken once, here: the booked grid must already have it, and a model set on the
    // grid later is not watched.
    QAbstractItemModel* booked = grdClientOpenPositions->model();
    // start() on a timer that is already running restarts it, so five changes in one pass of the
    // event loop still give one read.
    const auto changed = [this] {
        if (chNetted->isChecked())
            FRefresh.start();
    };
    connect(booked, &QAbstractItemModel::modelReset, this, changed);
    connect(booked, &QAbstractItemModel::layoutChanged, this, changed);
    connect(booked, &QAbstractItemModel::rowsInserted, this, changed);
    connect(booked, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(booked, &QAbstractItemModel::dataChanged, this, changed);
    connect(chNetted, &QCheckBox::toggled, this, [this](bool netted) { ShowNetted(netted); });
}

void TPositionsTab::ShowNetted(bool netted)
{
    // The cast gives both branches of the conditional one pointer type, since QTableView and
    // TDataGrid are different classes.
    QWidget* shown = netted ? static_cast<QWidget*>(grdNettedPositions) : grdClientOpenPositions;
    FPages->setCurrentWidget(shown);
    // The grid shown takes the keys, and is the one the window's commands (the CSV save)
    // take for the page's grid.
    if (chNetted->hasFocus())
        shown->setFocus();
    // Turning the box on reads at once instead of waiting for the next change of the booked rows.
    if (netted) {
        RefreshNetted();
        return;
    }
    // Turning it off drops a read still pending and hides the failure text. The netted rows stay
    // in their model, unseen, until the next read replaces them.
    FRefresh.stop();
    lblNettedFailure->hide();
}

void TPositionsTab::RefreshNetted() noexcept
{
    // This is a public entry point: called while the booked rows are shown, it reads nothing.
    if (!chNetted->isChecked())
        return;
    // While a statement of the bridge connection is running, a read here would nest inside it. The
    // timer tries again in 100 ms, passing through this check once more.
    if (FBridge.Busy()) {
        // Called inside a database call's message loop: read once it has returned.
        FRefresh.start(100);
        return;
    }
    // Left empty when the connection is down: the grid is then emptied and no failure is shown.
    QList<TNettedPosition> rows;
    QString failure;
    try {
        if (FBridge.Connected())
            rows = ReadNettedPositions(FBridge);
    } catch (const std::exception& error) {
        failure = QStringLiteral("Свёрнутые позиции не прочитаны:") + QStringLiteral("\r\n") + ErrorText(error);
    } catch (...) {
        failure = QStringLiteral("Свёрнутые позиции не прочитаны.");
    }
    // The function is noexcept, so an exception escaping it would end the program; building the
    // rows is guarded on its own.
    try {
        // All old rows go before the new ones come, so after a failed read the grid is empty
        // beneath the failure text.
        FNetted->removeRows(0, FNetted->rowCount());
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        for (const TNettedPosition& row : std::as_const(rows)) {
            // The side comes from the sign and the count from the magnitude: Lots 5 shows Long, 5;
            // Lots -3 shows Short, 3.
            FNetted->appendRow({Cell(row.Code), Cell(row.Symbol), Cell(row.System),
                                Cell(row.Lots > 0 ? QStringLiteral("Long") : QStringLiteral("Short")),
                                Cell(QString::number(std::llabs(row.Lots)), right)});
        }
        lblNettedFailure->setText(failure);
        lblNettedFailure->setVisible(!failure.isEmpty());
    } catch (...) {
        // Out of memory for the rows: the grid stays as far as it got.
    }
}
