#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class TConnection;

// What a client holds in one security through one strategy, all its booked rows taken
// together: the long lots less the short lots.
struct TNettedPosition {
    QString Code;   // client code
    QString Symbol; // the platform's ticker
    QString System; // the strategy
    qint64 Lots = 0; // long positive, short negative; never 0
};

// The booked open positions of tClientOpenPositions netted per client, security and
// strategy, by client, security and strategy; positions that net to nothing are left
// out, and so are rows that are neither "Long" nor "Short". Names compare as the
// database compares text (without regard to case). Throws TError when the statement fails.
QList<TNettedPosition> ReadNettedPositions(TConnection& bridge);
