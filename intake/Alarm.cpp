/*
 * Sends one fault text, in order, to the log (saved quietly), to mail if enabled, to the trade
 * events' alarm, and to the error report.
 */
#include "intake/Alarm.h"

#include "trade/TradeEvents.h"
#include "base/Environment.h"
#include "base/OperationLog.h"
#include "data/Settings.h"

void AlarmOperator(TOperationLog& log, const TSettings& settings, TTradeEvents& events, TEnvironment& environment,
                   const QString& text)
{
    log.AddToLog(text);
    log.SaveLogQuietly();
    if (MailOn(settings))
        events.Announce(text);
    events.OperatorAlarmed(text);
    environment.ReportError(text);
}
