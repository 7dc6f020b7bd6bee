/*
 * Keeps the standing alarms in one list with at most one per kind, sorted by the enum's order so
 * the first is the most serious. Raise keeps both rules, Clear and Acknowledge remove alarms by
 * kind, and Summary reads the head of the list.
 */
#include "shell/Alarms.h"

#include <algorithm>

TAlarms::TRaised TAlarms::Raise(TAlarmKind kind, const QString& text)
{
    auto standing = std::find_if(FActive.begin(), FActive.end(), [kind](const TAlarm& alarm) { return alarm.Kind == kind; });
    if (standing != FActive.end()) {
        if (standing->Text == text)
            return TRaised::Unchanged;
        standing->Text = text;
        return TRaised::Updated;
    }
    // Inserting before the first later kind keeps the order: with LinkLost and Refusal standing, a
    // new Fault goes between them.
    const auto after = std::find_if(FActive.begin(), FActive.end(), [kind](const TAlarm& alarm) { return alarm.Kind > kind; });
    FActive.insert(after, TAlarm{kind, text});
    return TRaised::New;
}

bool TAlarms::Clear(TAlarmKind kind)
{
    // removeIf returns how many alarms it removed, so the result is false when the kind was not
    // standing.
    return FActive.removeIf([kind](const TAlarm& alarm) { return alarm.Kind == kind; }) > 0;
}

bool TAlarms::Acknowledge()
{
    return FActive.removeIf([](const TAlarm& alarm) {
               return alarm.Kind == TAlarmKind::Fault || alarm.Kind == TAlarmKind::Refusal;
           })
           > 0;
}

bool TAlarms::Acknowledgeable() const
{
    return std::any_of(FActive.begin(), FActive.end(), [](const TAlarm& alarm) {
        return alarm.Kind == TAlarmKind::Fault || alarm.Kind == TAlarmKind::Refusal;
    });
}

QString TAlarms::Summary() const
{
    if (FActive.isEmpty())
        return QString();
    // The panel is one line: the first line of the most serious alarm.
    QString text = FActive.first().Text.section(QLatin1Char('\n'), 0, 0).trimmed();
    // With three alarms standing, the suffix counts the other two.
    if (FActive.size() > 1)
        text += QStringLiteral(" (и ещё %1)").arg(FActive.size() - 1);
    return text;
}
