/*
 * Tests two line classifiers. IsErrorLine decides whether a logged line, after its date and time,
 * reports a failure. BeginsMessage tells the first line of a logged message from the lines that
 * continue it. The first test runs a table of texts with their expected verdicts, each checked as
 * written and upper-cased. The second test has TOperationLog write a three-line message under
 * several regional formats and checks that only the first stored line counts as a message start.
 */
#include "base/LogSeverity.h"
#include "base/OperationLog.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Lines as the program writes them, after the date and time.
TEST(LogSeverity, TheProgramsFailureTextsAreErrorsAndItsOtherTextsAreNot)
{
    // One logged text and whether IsErrorLine must call it an error.
    struct Case {
        const char* message;
        bool error;
    };
    // Failure texts come first, then ordinary ones. The false cases include texts with words such
    // as "limit", "not sent" or "refused" that still must not count as failures.
    const Case cases[] = {
        {"Ошибка ввода-вывода: не удалось записать файл журнала: disk full", true},
        {"При обработке ордера # 12 из таблицы ActiveOrders произошла ошибка: ", true},
        {"Не удалось сохранить последний обработанный id таблицы ActiveOrders: ", true},
        {"Ордер # 7 не отправлен на счет 1234: отказ по лимиту MaxLots - лотов в заявке 12, лимит 10.", true},
        {"Транзакция номер 5 не отправлена в Quik: аварийная остановка.", true},
        {"Аварийная остановка: загрузка ордеров остановлена, новые ордера блокируются до команды.", true},
        {"Соединение разорвано", true},
        {"Команда отклонена: предыдущая ручная отправка ордера ещё не завершена.", true},
        {"Ордер # 7 из таблицы ActiveOrders не дошёл до итога за 12 с: ждут счета 2 из 10.", true},
        {"Ордер # 7 из таблицы FilledOrders дошёл до итога через 3 с. Исполнены: 1. Отклонены: 2.", true},
        {"База данных Quik q.db повреждена (проверка PRAGMA quick_check): ok", true},
        {"Файл базы данных C:\\a.mdb заменен, перемещен или удален после подключения.", true},
        {"Результат транзакции номер 9 не учтён: такую транзакцию эта программа не отправляла.", true},
        {"Счет 77 не найден среди счетов текущего режима: транзакция по нему не отправлена.", true},
        {"Failure: 535 Authentication failed", true},
        {"Транзакция номер 5 успешно выполнена.", false},
        {"Транзакция номер 5 отправлена на сервер Quik.", false},
        {"Загрузка ордеров включена.", false},
        {"Соединение установлено", false},
        {"Торговля возобновлена: новые ордера снова отправляются в Quik.", false},
        // The operator's own choice is no failure, though the order is not sent.
        {"Ручная команда \"Отправить ордер в Quik\": ордер # 3 (ActiveOrders) не отправлен, оператор отменил "
         "отправку.",
         false},
        // A limit's name, not a refusal.
        {"Лимит PriceBand: отклонение цены от последней (%) не больше 5.", false},
        {"Нет последней цены инструмента SBER в таблице tParam: лимит PriceBand к нему не применяется.", false},
        {"Таблица «Отказы» сохранена в файл C:\\errors.csv, строк: 3", false},
    };
    for (const Case& c : cases) {
        // A fixed date and time in the dd.MM.yyyy H:mm:ss form goes in front, so each text is
        // judged as a whole log line.
        const QString line = QStringLiteral("13.12.2026 9:05:03 ") + QString::fromUtf8(c.message);
        // Streaming the message names the failing case in the test output.
        EXPECT_EQ(IsErrorLine(line), c.error) << c.message;
        // Whatever the letter case the text comes in.
        EXPECT_EQ(IsErrorLine(line.toUpper()), c.error) << c.message;
    }
}

// The operation log itself writes the messages, in the regional formats a desk may have:
// its first line begins a message, the further lines of a message with line breaks do
// not, whatever they hold.
TEST(LogSeverity, AMessageBeginsWithTheDateAndTimeTheLogWrites)
{
    // A label for failure output, plus the short date and long time formats that the log's
    // regional settings take.
    struct Case {
        const char* name;
        QString date;
        QString time;
    };
    const Case cases[] = {
        {"russian", QStringLiteral("dd.MM.yyyy"), QStringLiteral("H:mm:ss")},
        {"us", QStringLiteral("M/d/yyyy"), QStringLiteral("h:mm:ss AP")},
        {"iso", QStringLiteral("yyyy-MM-dd"), QStringLiteral("HH:mm:ss")},
        {"hungarian", QStringLiteral("yyyy. MM. dd."), QStringLiteral("H:mm:ss")},
        {"finnish", QStringLiteral("d.M.yyyy"), QStringLiteral("H.mm.ss")},
    };
    for (const Case& c : cases) {
        // A fresh environment per case keeps one case's formats out of the next.
        TTestEnvironment env;
        env.Environment.Regional.ShortDateFormat = c.date;
        env.Environment.Regional.LongTimeFormat = c.time;
        // The log is built after the formats are set, so the lines it writes use them.
        TOperationLog log(env.Environment);
        // The CRLFs split the message into three stored lines. The last one holds date-like and
        // time-like text, showing that a continuation line is not a message start even when it
        // resembles a stamp.
        log.AddToLog(QStringLiteral("При подключении к базе данных x.db произошла ошибка:\r\n"
                                    "unable to open database file\r\n"
                                    "12.5 10:00:00 is not a time stamp here"));
        // ASSERT ends the case before Line(1) and Line(2) could be read past the count.
        ASSERT_EQ(log.LineCount(), 3) << c.name;
        EXPECT_TRUE(BeginsMessage(log.Line(0))) << c.name << ": " << log.Line(0).toStdString();
        EXPECT_FALSE(BeginsMessage(log.Line(1))) << c.name;
        EXPECT_FALSE(BeginsMessage(log.Line(2))) << c.name;
    }
    // An empty string, and a line with a time but no date, are not message starts.
    EXPECT_FALSE(BeginsMessage(QString()));
    EXPECT_FALSE(BeginsMessage(QStringLiteral("9:05:03 no date")));
}

} // namespace
