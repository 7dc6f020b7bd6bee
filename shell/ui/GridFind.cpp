/*
 * FindInGrid searches the grid's shown text cell by cell, in row-major order, starting just after
 * the current cell and wrapping round. TGridFind is a non-modal dialog whose parent is the grid.
 * It watches the grid's key presses through an event filter installed in its constructor, so the
 * Find shortcut pops it up. Its default button runs FindNext, which calls FindInGrid and reports a
 * miss through the environment.
 */
#include "shell/ui/GridFind.h"

#include "base/Environment.h"

#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

bool FindInGrid(QTableView& grid, const QString& text)
{
    QAbstractItemModel* model = grid.model();
    if (!model || text.isEmpty())
        return false;
    const int rows = model->rowCount();
    const int columns = model->columnCount();
    // Cells are numbered row by row: cell = row * columns + column, so one counter walks the whole
    // grid.
    const int cells = rows * columns;
    if (cells == 0)
        return false;
    const QModelIndex current = grid.currentIndex();
    // For example, with 5 columns and the current cell at row 2, column 3, start is 14, which is
    // row 2, column 4. With no current cell the search starts at the top-left cell.
    const int start = current.isValid() ? current.row() * columns + current.column() + 1 : 0;
    for (int step = 0; step < cells; ++step) {
        // The modulo wraps past the last cell to cell 0. Each cell is visited once, and the
        // current cell comes last, so a lone match is found again.
        const int cell = (start + step) % cells;
        const QModelIndex index = model->index(cell / columns, cell % columns);
        // Hidden columns are skipped, so a match the operator cannot see never becomes current.
        if (grid.isColumnHidden(index.column()))
            continue;
        if (index.data(Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive)) {
            grid.setCurrentIndex(index);
            grid.scrollTo(index);
            return true;
        }
    }
    return false;
}

TGridFind::TGridFind(QTableView& grid, TEnvironment& environment)
    : QDialog(&grid), FGrid(grid), FEnvironment(environment)
{
    setWindowTitle(QStringLiteral("Поиск"));
    setModal(false);
    edtFind = new QLineEdit(this);
    auto* findNext = new QPushButton(QStringLiteral("Найти далее"), this);
    findNext->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Найти:"), this));
    layout->addWidget(edtFind, 1);
    layout->addWidget(findNext);
    layout->addWidget(close);
    connect(findNext, &QPushButton::clicked, this, &TGridFind::FindNext);
    connect(close, &QPushButton::clicked, this, &QDialog::hide);

    // Without this filter, eventFilter never sees the grid's key presses.
    grid.installEventFilter(this);
}

bool TGridFind::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &FGrid && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Find)) {
        Popup();
        // Returning true consumes the key so the grid does not handle it too.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TGridFind::Popup()
{
    show();
    raise();
    activateWindow();
    edtFind->setFocus();
    edtFind->selectAll();
}

void TGridFind::FindNext()
{
    // An empty field does nothing and shows no "not found" message.
    if (edtFind->text().isEmpty())
        return;
    if (!FindInGrid(FGrid, edtFind->text()))
        FEnvironment.ShowMessage(QStringLiteral("Текст \"%1\" не найден.").arg(edtFind->text()));
}
