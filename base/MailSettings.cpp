/*
 * Turns the mail port field's text into a port number, or none.
 */
#include "base/MailSettings.h"

#include <QRegularExpression>

std::optional<quint16> MailPort(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const QString trimmed = text.trimmed();
    // Text the pattern refuses, such as "+25", becomes 0, and "99999" passes the pattern but is
    // out of range: the check below turns both away.
    const int port = digits.match(trimmed).hasMatch() ? trimmed.toInt() : 0;
    if (port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}
