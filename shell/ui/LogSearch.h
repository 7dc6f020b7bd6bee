#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class TLogLines;

// Finds a text in the lines of the on-screen log: from the line after a given one (before
// it, searching up) round past the end of the log back to that line. A log of a long run
// holds millions of lines, most of them read back from disk one by one, so the walk goes
// in slices of a few milliseconds, one slice per turn of the event loop: the program's
// timers (the watch cycle, the result file, the link check) keep running while the
// operator searches, and no more of the log is in memory than the line being read.
//
// The rows are the lines the views know when the search begins; lines logged meanwhile
// come after them and are not searched. An edit that inserts or removes lines among them
// ends the search (Interrupted): its rows would no longer name the lines meant.
class TLogSearch : public QObject {
    Q_OBJECT
public:
    // How long a slice runs, and how many lines it reads at most.
    struct TSlice {
        int Ms = 15;
        int Lines = 1 << 20;
    };
    explicit TLogSearch(TLogLines& lines, QObject* parent = nullptr);

    void SetSlice(TSlice slice) { FSlice = slice; }
    // Begins a search for the text after the row (before it when going up); with no row
    // (-1), from the first line down or from the last line up. A search under way gives
    // way to the new one. An empty text or an empty log is not found at once.
    void Start(const QString& text, Qt::CaseSensitivity sensitivity, int fromRow, bool up);
    void Cancel();
    bool Running() const { return FLeft > 0; }

signals:
    // The row of the line found; wrapped: the walk went round past the end (or the
    // beginning, going up) to reach it.
    void Found(int row, bool wrapped);
    // No line holds the text.
    void NotFound();
    // The log's lines were inserted, removed or cleared under the search.
    void Interrupted();

private:
    void Walk();
    void Changed(int start);
    void Finish();

    TLogLines& FLines;
    TSlice FSlice;
    QString FText;
    Qt::CaseSensitivity FSensitivity = Qt::CaseInsensitive;
    int FTotal = 0;   // the rows searched: the lines known at the start
    int FNext = 0;    // the next row to read
    int FLeft = 0;    // rows still to read; 0: no search under way
    bool FUp = false;
    bool FWrapped = false;
    QTimer FTurn;     // zero-time, single-shot: the next slice
};
