#pragma once

#include <QString>

// Which lines of the operation log tell of a failure, so that the log view can show them
// apart. The log holds plain text, so a line's kind is read from the words the program
// itself writes when something fails: an error ("произошла ошибка", "Ошибка ввода-вывода"),
// something not done ("не удалось", "не отправлен", "не найден", "не учтён"), a refusal
// ("отклонена", a limit's refusal), an alarm (the kill switch, a lost link, a damaged or
// replaced database, an interrupted dispatch, an order that did not reach its outcome),
// and the English words of a driver's or a mail server's failure. A line the operator
// cancelled on purpose ("оператор отменил отправку") is not a failure.
bool IsErrorLine(const QString& line);

// Whether the line begins a message: the date and the time that the operation log puts
// before every message ("13.12.2026 9:05:03 ..." in whatever format the regional settings
// give, digits and separators). A message holding line breaks goes on in lines without
// them (a database driver's text after "произошла ошибка:"); those lines belong to the
// message above.
bool BeginsMessage(const QString& line);
