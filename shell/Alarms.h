#pragma once

#include <QList>
#include <QString>

// What the operator must not miss, most serious first: the terminal's link to its server
// lost, a database the bridge works on gone, a fault shown to the operator (a booking that
// failed, an interrupted dispatch, the kill switch's report), an order a limit refused or
// the terminal rejected.
enum class TAlarmKind { LinkLost, BaseLost, Fault, Refusal };

struct TAlarm {
    TAlarmKind Kind;
    QString Text;
};

// The alarms standing now, one of each kind. The link and the databases clear themselves
// when they come back; a fault and a refusal stand until the operator has seen them.
class TAlarms {
public:
    enum class TRaised { Unchanged, Updated, New };
    // Raises the alarm of the kind, or gives a standing one the newer text. New when the
    // kind was not standing: the operator is to hear of it loudly once, not at every
    // refused account of a fan-out.
    TRaised Raise(TAlarmKind kind, const QString& text);
    // True when the kind was raised.
    bool Clear(TAlarmKind kind);
    // The operator has seen the faults and refusals; true when any stood.
    bool Acknowledge();

    bool Any() const { return !FActive.isEmpty(); }
    // Whether an alarm stands that only the operator can clear.
    bool Acknowledgeable() const;
    const QList<TAlarm>& Active() const { return FActive; }
    // The most serious alarm's text, and how many more stand; empty when none.
    QString Summary() const;

private:
    QList<TAlarm> FActive; // by kind, most serious first
};
