/*
 * Turns a transaction status into the operator's words, tells which statuses end a transaction,
 * and sums a strategy order's account counts into one outcome text. The QVariant overload reads a
 * report cell, then hands it to the numeric overload.
 */
#include "trade/StatusWords.h"

QString StatusWord(std::optional<int> status)
{
    if (!status)
        return QStringLiteral("ждёт ответа");
    switch (*status) {
    case -1:
        return QStringLiteral("без статуса");
    case 0:
        return QStringLiteral("отправлена на сервер");
    case 1:
        return QStringLiteral("принята сервером");
    case 2:
        return QStringLiteral("отклонена: ошибка передачи на биржу");
    case 3:
        return QStringLiteral("выполнена");
    case 4:
        return QStringLiteral("отклонена биржей");
    case 5:
        return QStringLiteral("отклонена сервером");
    case 6:
        return QStringLiteral("отклонена: лимиты сервера");
    case 10:
        return QStringLiteral("отклонена: не поддерживается биржей");
    case 11:
        return QStringLiteral("отклонена: ошибка подписи");
    case 12:
        return QStringLiteral("нет ответа сервера");
    case 13:
        return QStringLiteral("отклонена: кросс-сделка");
    // Codes with no word of their own, such as 7 to 9 or anything above 13, show their number.
    default:
        return QStringLiteral("код %1").arg(*status);
    }
}

QString StatusWord(const QVariant& status)
{
    // A grid writes an empty cell as an empty text.
    if (status.isNull() || !status.isValid() || status.toString().trimmed().isEmpty())
        return StatusWord(std::optional<int>());
    bool ok = false;
    const int number = status.toString().trimmed().toInt(&ok);
    // The text is trimmed before parsing, so " 3 " reads as executed. A cell such as "abc" is
    // shown unchanged.
    return ok ? StatusWord(std::optional<int>(number)) : status.toString();
}

bool FinalStatus(int status)
{
    // Every code from 2 up counts as final, unknown ones included, so 12 (no server answer) ends a
    // transaction. The codes -1, 0 and 1 do not.
    return status >= 2;
}

QString OrderOutcome(const TSignalCounts& counts)
{
    const auto share = [&counts](const char* word, int part) {
        return QStringLiteral("%1 %2/%3").arg(QString::fromUtf8(word)).arg(part).arg(counts.Accounts);
    };
    // Withdrawals take precedence over rejections, which take precedence over sends. Example: 2
    // withdrawn and 1 rejected of 5 accounts give "снят 2/5".
    if (counts.Withdrawn > 0)
        return share("снят", counts.Withdrawn);
    if (counts.Rejected > 0)
        return share("отклонён", counts.Rejected);
    if (counts.Sent == 0) {
        if (counts.Refused > 0)
            return QStringLiteral("не отправлен: отказ лимита %1/%2").arg(counts.Refused).arg(counts.Accounts);
        return QStringLiteral("не отправлен");
    }
    // Example: 3 lines sent and all 3 executed out of 4 accounts give "выполнен 3/4".
    if (counts.Executed == counts.Sent)
        return share("выполнен", counts.Executed);
    return share("отправлен", counts.Sent);
}
