#include "base/LogSeverity.h"

#include <QRegularExpression>

namespace {

QRegularExpression Pattern(const char* text)
{
    return QRegularExpression(QString::fromUtf8(text),
                              QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
}

} // namespace

bool IsErrorLine(const QString& line)
{
    // Each alternative is a text the program writes when something fails; "ё" and "е"
    // both, as the texts are not written alike. "отклонен" is not followed by "и", so
    // that "отклонение цены" (a limit's name) is not taken for a refusal.
    static const QRegularExpression failure = Pattern(
        "ошибк"
        "|не удалось"
        "|не отправлен"
        "|отклон[её]н(?!и)"
        "|отказ по лимиту"
        "|аварийная остановка"
        "|соединение разорвано"
        "|соединение с сервером потеряно"
        "|сервер отказал"
        "|не найден"
        "|не учт[её]н"
        "|неверн"
        "|строка файла результатов пропущена"
        "|поврежден"
        "|заменен, перемещен или удален"
        "|прерван"
        "|занята? другим экземпляром"
        "|не дош[её]л до итога"
        "|переполнен"
        "|\\b(?:error|failure|failed)\\b");
    // The operator's own choice in the order ticket.
    static const QRegularExpression cancelled = Pattern("оператор отменил");
    return failure.match(line).hasMatch() && !cancelled.match(line).hasMatch();
}

bool BeginsMessage(const QString& line)
{
    // A date of digits and separators, a blank, a time of hours, minutes and seconds
    // (colons or, in some regions, dots between them).
    static const QRegularExpression stamp(QStringLiteral("^\\d{1,4}\\D{1,3}\\d{1,2}\\D{1,3}\\d{1,4}\\.? \\d{1,2}[:.]\\d{2}[:.]\\d{2}"));
    return stamp.match(line).hasMatch();
}
