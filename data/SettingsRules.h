#pragma once

#include <QString>
#include <limits>
#include <optional>

struct TRegional;

// The rules a setting's text must follow to be taken. The settings apply them when they
// read their file; the settings dialog applies the same ones as the operator types and on
// "OK"; the mailer applies the port's (MailPort, beside the mail settings).

// The settings' word for a text that is no whole number.
inline const QString kNotWholeNumber = QStringLiteral("не является целым числом");

// A whole number, the text as it stands; none otherwise.
std::optional<int> WholeNumber(const QString& text);
// A decimal number with the regional decimal separator (the amounts of the position size).
bool IsDecimal(const QString& text, const TRegional& regional);
// A control's limit: a whole number of 0 or more, blanks around it allowed. What is wrong
// with the text, empty when nothing is.
QString CountProblem(const QString& text);
bool IsCount(const QString& text);
// A timer's period: a whole number of seconds from 0 (the timer stands) to
// MaxPeriodSeconds, whose milliseconds still fit a timer. What is wrong with the text,
// empty when nothing is.
inline constexpr int MaxPeriodSeconds = std::numeric_limits<int>::max() / 1000;
QString PeriodProblem(const QString& seconds);
bool IsPeriod(const QString& seconds);
// A trading session's time of day (SessionTime).
bool IsSessionTime(const QString& text);
// A port the mailer can connect to (MailPort).
bool IsPort(const QString& text);
