/*
 * Runs a find over the log's lines in slices driven by a zero-interval single-shot timer. Start
 * fixes the row count, the first row and the number of rows left; Walk reads rows until a hit, the
 * slice limits or the last row, then restarts the timer for the next turn. FLeft counts down from
 * the total, so each row is read at most once and the walk ends back at the starting row.
 * Inserting, removing or resetting lines among the searched rows stops the walk.
 */
#include "shell/ui/LogSearch.h"

#include "base/LogLines.h"

#include <QElapsedTimer>

namespace {

// Lines read between two looks at the clock.
constexpr int kLinesPerLook = 64;

} // namespace

TLogSearch::TLogSearch(TLogLines& lines, QObject* parent) : QObject(parent), FLines(lines)
{
    FTurn.setSingleShot(true);
    FTurn.setInterval(0);
    connect(&FTurn, &QTimer::timeout, this, &TLogSearch::Walk);
    connect(&lines, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int start, int) { Changed(start); });
    connect(&lines, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int start, int) { Changed(start); });
    connect(&lines, &QAbstractItemModel::modelReset, this, [this] { Changed(0); });
}

void TLogSearch::Start(const QString& text, Qt::CaseSensitivity sensitivity, int fromRow, bool up)
{
    Finish();
    FText = text;
    FSensitivity = sensitivity;
    FUp = up;
    FWrapped = false;
    FTotal = FLines.rowCount();
    if (text.isEmpty() || FTotal == 0) {
        emit NotFound();
        return;
    }
    if (fromRow < 0 || fromRow >= FTotal) {
        FNext = up ? FTotal - 1 : 0;
    } else {
        // Example: 10 rows, fromRow 9 going down: FNext would be 10, so it becomes 0 with FWrapped
        // set, and any hit counts as wrapped.
        FNext = up ? fromRow - 1 : fromRow + 1;
        // Round past the end at once: the line the search starts from is the last one.
        if (FNext < 0 || FNext >= FTotal) {
            FNext = up ? FTotal - 1 : 0;
            FWrapped = true;
        }
    }
    FLeft = FTotal;
    FTurn.start();
}

void TLogSearch::Cancel()
{
    Finish();
}

void TLogSearch::Finish()
{
    FLeft = 0;
    FTurn.stop();
}

void TLogSearch::Walk()
{
    QElapsedTimer clock;
    clock.start();
    int read = 0;
    while (FLeft > 0) {
        const int row = FNext;
        --FLeft;
        if (FLines.Line(row).contains(FText, FSensitivity)) {
            const bool wrapped = FWrapped;
            Finish();
            emit Found(row, wrapped);
            return;
        }
        FNext = FUp ? row - 1 : row + 1;
        if (FNext < 0 || FNext >= FTotal) {
            FNext = FUp ? FTotal - 1 : 0;
            FWrapped = true;
        }
        ++read;
        // The clock is read only every 64 rows: with a 15 ms slice, a turn ends at the first
        // multiple of 64 rows read after 15 ms have passed.
        if (read >= FSlice.Lines || (read % kLinesPerLook == 0 && clock.elapsed() >= FSlice.Ms))
            break;
    }
    if (FLeft > 0) {
        FTurn.start();
        return;
    }
    emit NotFound();
}

void TLogSearch::Changed(int start)
{
    // Lines logged after the searched ones change none of their rows.
    if (!Running() || start >= FTotal)
        return;
    Finish();
    emit Interrupted();
}
