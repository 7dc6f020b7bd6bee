/*
 * Checks a setting's text against its rule: a whole-number parse underlies the count and period
 * checks, which return the wording of what is wrong, and each Is form turns that wording into a
 * yes or no.
 */
#include "data/SettingsRules.h"

#include "base/Environment.h"
#include "base/MailSettings.h"
#include "data/SessionTime.h"

std::optional<int> WholeNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

bool IsDecimal(const QString& text, const TRegional& regional)
{
    return regional.TryParseFloat(text, nullptr);
}

QString CountProblem(const QString& text)
{
    // The count's text is trimmed before parsing, while a period's text is parsed as it stands.
    const std::optional<int> value = WholeNumber(text.trimmed());
    if (!value)
        return kNotWholeNumber;
    if (*value < 0)
        return QStringLiteral("не может быть отрицательным");
    return {};
}

bool IsCount(const QString& text)
{
    return CountProblem(text).isEmpty();
}

QString PeriodProblem(const QString& seconds)
{
    const std::optional<int> value = WholeNumber(seconds);
    if (!value)
        return kNotWholeNumber;
    if (*value < 0 || *value > MaxPeriodSeconds)
        return QStringLiteral("вне допустимых пределов периода таймера (от 0 до %1 сек.)").arg(MaxPeriodSeconds);
    return {};
}

bool IsPeriod(const QString& seconds)
{
    return PeriodProblem(seconds).isEmpty();
}

bool IsSessionTime(const QString& text)
{
    try {
        // A text for which the SessionTime constructor throws a std::exception counts as no
        // session time.
        SessionTime(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool IsPort(const QString& text)
{
    return MailPort(text).has_value();
}
