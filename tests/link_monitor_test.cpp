/*
 * Tests the link monitor, which judges the terminal link by whether its info log grows between
 * timer ticks and writes a message to the operation log, and when asked announces it as a mail,
 * only when that judgement changes. The fixture builds the monitor on its own settings, log and
 * recording events. Each test takes the starting size before ticking, since the first tick
 * compares against it. RunTicks plays a script of ticks, each possibly changing the file first,
 * and checks the state, the shown text, and that a message brings exactly one log line and one
 * mail.
 */
#include "base/CodePage.h"
#include "base/OperationLog.h"
#include "data/Settings.h"
#include "tests/support/RecordingEvents.h"
#include "tests/support/TestEnvironment.h"
#include "trade/LinkMonitor.h"

#include <QFile>
#include <gtest/gtest.h>

// Readable texts in failure messages.
static void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

class LinkMonitorTest : public ::testing::Test {
protected:
    TTestEnvironment Env;
    QTemporaryDir Dir;
    TSettings Settings;
    TOperationLog Log{Env.Environment};
    TRecordingEvents Events;
    // Declared after Settings, Log and Events, which it takes, so they are constructed first.
    TLinkMonitor Monitor{Settings, Log, Events};
    // Alias of the recorded announcements, which count as the mails.
    QStringList& Mails = Events.Announced;

    void SetUp() override
    {
        Settings.edtInfoLog = Dir.filePath(QStringLiteral("info.log"));
        // RunTicks overrides chQuikConnect per tick; with chSendQuikConnect on, each message is
        // also announced.
        Settings.chQuikConnect = true;
        Settings.chSendQuikConnect = true;
        Log.OpenFile(Dir.filePath(QStringLiteral("Zovrant.log")));
    }

    QString InfoLog() const { return Settings.edtInfoLog; }
    // What the terminal does to its log between two checks.
    void Grow(int bytes)
    {
        QFile file(InfoLog());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
        // Appends and closes at the end of the scope, so the growth is on disk before the next
        // check.
        file.write(QByteArray(bytes, 'x'));
    }
    // The monitor then finds no file at all.
    void Remove() { QFile::remove(InfoLog()); }

    // The log's messages without their date and time, from the given line on.
    QStringList MessagesFrom(int line) const
    {
        QStringList messages;
        // Each line loses its timestamp prefix, cut at the length of a sample stamp and its space.
        for (int i = line; i < Log.LineCount(); ++i)
            messages << Log.Line(i).mid(QStringLiteral("09.12.2008 9:05:03 ").size());
        return messages;
    }
};

// One tick of the link timer: what happens to the file before it, whether checking is on,
// and what the tick leaves.
struct TTick {
    const char* step;
    std::function<void()> before;
    bool checking;
    quint8 state;
    QString shown;
    QString message; // empty: none
};

void RunTicks(TLinkMonitor& monitor, TOperationLog& log, TSettings& settings,
              QStringList& mails, const std::vector<TTick>& ticks)
{
    for (const TTick& tick : ticks) {
        SCOPED_TRACE(tick.step);
        if (tick.before)
            tick.before();
        // Set before the tick, so a script can switch checking per tick.
        settings.chQuikConnect = tick.checking;
        // Counts are taken before the tick, so only what this tick adds is judged.
        const int lines = log.LineCount();
        const qsizetype mailCount = mails.size();
        monitor.timInfoLogTimer();
        EXPECT_EQ(monitor.QuikServerState(), tick.state);
        EXPECT_EQ(monitor.ServerStateText(), tick.shown);
        if (tick.message.isEmpty()) {
            EXPECT_EQ(log.LineCount(), lines);
            EXPECT_EQ(mails.size(), mailCount);
        } else {
            // ASSERT stops at the first tick that adds the wrong number of lines, before a line
            // that is not there is read.
            ASSERT_EQ(log.LineCount(), lines + 1);
            EXPECT_EQ(log.Line(lines).mid(QStringLiteral("09.12.2008 9:05:03 ").size()), tick.message);
            ASSERT_EQ(mails.size(), mailCount + 1);
            EXPECT_EQ(mails.back(), tick.message);
        }
    }
}

const QString Up = QStringLiteral("Соединение установлено");
const QString Down = QStringLiteral("Соединение разорвано");
const QString Ok = QStringLiteral("ОК");
const QString No = QStringLiteral("Нет");
const QString NA = QStringLiteral("Н/Д");

TEST_F(LinkMonitorTest, ReadInfoLogGivesTheCurrentSizeWithoutOpeningTheFile)
{
    // A missing file reads as size 0.
    EXPECT_EQ(Monitor.ReadInfoLog(), 0u); // missing
    Grow(10);
    EXPECT_EQ(Monitor.ReadInfoLog(), 10u);
    {
        // The terminal holds the file open and keeps writing: every reading sees the growth.
        QFile terminal(InfoLog());
        ASSERT_TRUE(terminal.open(QIODevice::WriteOnly | QIODevice::Append));
        terminal.write("abc");
        terminal.flush();
        // Another handle holds the file open for writing; the reading follows the flushed size.
        EXPECT_EQ(Monitor.ReadInfoLog(), 13u);
        terminal.write("de");
        terminal.flush();
        EXPECT_EQ(Monitor.ReadInfoLog(), 15u);
    }
    // A folder in place of the file has no size to give.
    Settings.edtInfoLog = Dir.path();
    EXPECT_EQ(Monitor.ReadInfoLog(), 0u);
    // Neither the missing file nor the folder wrote a log line.
    EXPECT_EQ(Log.LineCount(), 0);
}

TEST_F(LinkMonitorTest, LinkStateFollowsTheGrowthOfTheTerminalLog)
{
    Grow(10);
    // Before any tick the text is N/A.
    Monitor.TakeStartingSize();
    ASSERT_EQ(Monitor.InfoLogSize(), 10u);
    EXPECT_EQ(Monitor.ServerStateText(), NA);

    // Traced: from 10 the first tick sees 15 and is up silently, the next sees 15 again and
    // reports the break. A removed file counts as up for one tick and as lost on the next. With
    // checking off the state keeps its value and shows N/A; on again, 10 bytes are compared with
    // the 7 of the last check before, so the link stays up without a message.
    RunTicks(Monitor, Log, Settings, Mails, {
        {"first tick, file grew: silent", [this] { Grow(5); }, true, 1, Ok, {}},
        {"no growth", {}, true, 0, No, Down},
        {"still none", {}, true, 0, No, {}},
        {"grows again", [this] { Grow(1); }, true, 1, Ok, Up},
        {"keeps growing", [this] { Grow(1); }, true, 1, Ok, {}},
        {"file disappears after growing: silent", [this] { Remove(); }, true, 1, Ok, {}},
        {"still missing: the break is reported", {}, true, 0, No, Down},
        {"missing", {}, true, 0, No, {}},
        {"file comes back", [this] { Grow(7); }, true, 1, Ok, Up},
        {"checking off: nothing changes", [this] { Grow(3); }, false, 1, NA, {}},
        {"checking off, no growth: still nothing", {}, false, 1, NA, {}},
        // Compared with the size of the last check before checking was switched off.
        {"checking on again", {}, true, 1, Ok, {}},
        {"no growth", {}, true, 0, No, Down},
        {"lost link, file vanishes: still lost, silent", [this] { Remove(); }, true, 0, No, {}},
        {"missing", {}, true, 0, No, {}},
        {"file comes back", [this] { Grow(2); }, true, 1, Ok, Up},
    });
    // The last tick read the recreated file of 2 bytes.
    EXPECT_EQ(Monitor.InfoLogSize(), 2u);
    // Every tick tells of the link and saves the log, also with checking off.
    EXPECT_EQ(Events.Count(QStringLiteral("link")), 16);
    // The file holds as many CRLF line ends as the log has lines, so each line was saved.
    EXPECT_EQ(FromCp1251(ReadWholeFile(Dir.filePath(QStringLiteral("Zovrant.log")))).count(QStringLiteral("\r\n")),
              Log.LineCount());
}

TEST_F(LinkMonitorTest, StartWithoutGrowthOrWithoutFile)
{
    struct Start { const char* name; int bytes; };
    // Neither start grows on the first tick, so the link is lost without a message, unlike a first
    // tick with growth.
    for (const Start start : {Start{"unchanged file", 10}, Start{"missing file", 0}}) {
        SCOPED_TRACE(start.name);
        Remove();
        if (start.bytes > 0)
            Grow(start.bytes);
        // A fresh monitor and recorder per start; the shared log keeps growing, which RunTicks
        // allows as it counts from the current line.
        TRecordingEvents events;
        TLinkMonitor monitor(Settings, Log, events);
        monitor.TakeStartingSize();
        RunTicks(monitor, Log, Settings, events.Announced, {
            {"first tick, same size: silently lost", {}, true, 0, No, {}},
            {"same", {}, true, 0, No, {}},
            {"grows", [this] { Grow(4); }, true, 1, Ok, Up},
        });
    }
}

TEST_F(LinkMonitorTest, MessagesAreMailedOnlyWhenAskedFor)
{
    Settings.chSendQuikConnect = false;
    Grow(1);
    Monitor.TakeStartingSize();
    Grow(1);
    // First tick: 2 bytes against 1, up and silent; second: no growth, so down.
    Monitor.timInfoLogTimer();
    Monitor.timInfoLogTimer();
    EXPECT_EQ(MessagesFrom(0), QStringList{Down});
    EXPECT_TRUE(Mails.isEmpty());
}

TEST_F(LinkMonitorTest, CheckServedWhileTheMailIsSentDoesNotRepeatTheMessage)
{
    Grow(1);
    Monitor.TakeStartingSize();
    Grow(1);
    Monitor.timInfoLogTimer(); // established
    // The nested tick runs inside the first announcement and also finds no growth.
    Events.OnAnnounce = [this](const QString&) {
        if (Mails.size() == 1)
            Monitor.timInfoLogTimer(); // a tick served by the mailer's message loop
    };
    // This tick reports the break and announces it; the nested tick adds neither line nor mail.
    Monitor.timInfoLogTimer();
    EXPECT_EQ(MessagesFrom(0), QStringList{Down});
    EXPECT_EQ(Mails, QStringList{Down});
    EXPECT_EQ(Monitor.QuikServerState(), TLinkMonitor::StateLost);
}

} // namespace
