#include "shell/ui/GridNumbers.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// Adds one to a string of decimal digits.
QString Incremented(QString digits)
{
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] != QLatin1Char('9')) {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + digits;
}

} // namespace

QString DecimalText(double value, int decimals, int significant)
{
    // The shortest digits that read back as the value: the double's binary noise is not
    // among them, so rounding them rounds what the database was given.
    QString digits = QStringLiteral("0");
    int exponent = 0;
    if (value != 0) {
        const QString scientific = QString::number(std::fabs(value), 'e', QLocale::FloatingPointShortest);
        const qsizetype e = scientific.indexOf(QLatin1Char('e'));
        digits = scientific.left(e).remove(QLatin1Char('.'));
        exponent = scientific.mid(e + 1).toInt();
    }
    // The decimals that reach the significant digits; the whole part is never cut.
    const int forDigits = std::max(0, significant - 1 - exponent);
    const int places = decimals < 0 ? forDigits : std::min(decimals, forDigits);
    // The value times 10^places, rounded: its first `keep` digits.
    const int keep = exponent + 1 + places;
    QString scaled;
    if (keep <= 0) {
        scaled = keep == 0 && digits[0] >= QLatin1Char('5') ? QStringLiteral("1") : QStringLiteral("0");
    } else {
        scaled = digits.left(keep).leftJustified(keep, QLatin1Char('0'));
        if (digits.size() > keep && digits[keep] >= QLatin1Char('5'))
            scaled = Incremented(scaled);
    }
    if (scaled.size() <= places)
        scaled = scaled.rightJustified(places + 1, QLatin1Char('0'));
    const QString whole = scaled.left(scaled.size() - places);
    QString fraction = scaled.right(places);
    if (decimals < 0) {
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
    } else {
        fraction = fraction.leftJustified(decimals, QLatin1Char('0'));
    }
    const bool zero = std::all_of(scaled.cbegin(), scaled.cend(), [](QChar c) { return c == QLatin1Char('0'); });
    QString text = value < 0 && !zero ? QStringLiteral("-") + whole : whole;
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return text;
}
