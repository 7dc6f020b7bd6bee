#pragma once

#include "trade/HopStats.h"

#include <QDialog>

class QLabel;

// The About window: the program's name and purpose, the run's transaction counters as
// they stood when it was opened, and the maker's links. Shown without blocking the main
// window; closing it only hides it.
class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(QWidget* parent = nullptr);

    // actAboutExecute: the counters as a/b/c, then the window shown or brought to the front.
    void ShowCounters(qint32 transCounter, int transSentCount, int transDoneCount);
    // The transactions' hop times over the run as the core tells them: one line per hop.
    void ShowLatency(const TLatencySummary& latency);
    // The text ShowLatency shows.
    static QString LatencyLines(const TLatencySummary& latency);

    QLabel* pnLatency = nullptr;
    QLabel* pnQty = nullptr;
    QLabel* lwww = nullptr;
    QLabel* lmail = nullptr;
};
