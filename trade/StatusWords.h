#pragma once

#include "data/SignalRows.h"

#include <QString>
#include <QVariant>
#include <optional>

// The terminal's status of a transaction in words, as the operator reads it beside the
// number: "отправлена на сервер" (0), "принята сервером" (1), "выполнена" (3), the
// refusals (2, 4, 5, 6, 10, 11, 13) as "отклонена: …", "нет ответа сервера" (12). A
// transaction not answered yet (no status) is "ждёт ответа"; a result line without a status
// (-1) is "без статуса"; any other number is "код N".
QString StatusWord(std::optional<int> status);
// The same for a report cell: null or empty is not answered yet; a text that is no number is
// shown as it is.
QString StatusWord(const QVariant& status);

// Whether a status ends the transaction: executed, or refused in any way.
bool FinalStatus(int status);

// What became of a strategy order, out of its accounts M (sent or refused by a limit):
// "снят W/M" once a withdrawal was executed for any, "отклонён R/M" when the terminal
// refused any new order, "не отправлен: …" when no line went out (the limits refused
// every account, or nothing is known of it), "выполнен E/M" when every line sent was
// executed, else "отправлен S/M".
QString OrderOutcome(const TSignalCounts& counts);
