/*
 * Checks the SQLite files made by the zovrant-db command-line tool and by CreateBridgeDatabase:
 * which tables and columns exist, the journal mode, and how the tool exits on good, refused and
 * malformed commands. RunTool starts the tool as a child process. Columns and RunHere read files
 * through a short-lived Qt SQLite connection that has a random name. RunShell reads files through
 * the sqlite3 shell, so a file is also checked the way a program without this code would see it.
 * The last test is skipped when that shell is not installed.
 */
#include "base/Error.h"
#include "data/Schemas.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// ExitCode stays -1 when the tool does not finish within the wait or does not exit normally; on a
// timeout Out and Err stay empty as well.
struct TToolRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// The tool's path is fixed at build time by ZOVRANT_TOOLS_DIR; the call blocks for up to 30000 ms.
TToolRun RunTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(ZOVRANT_TOOLS_DIR "/zovrant-db"), arguments);
    TToolRun run;
    // A tool that hangs leaves ExitCode at -1, so a test asserting exit code 0 fails instead of
    // reading partial output.
    if (!process.waitForFinished(30000))
        return run;
    // A crash reports as CrashExit and maps to -1, so a crashed tool can never pass for exit code
    // 0.
    run.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Column names of every table of a SQLite file, read as the file's other users read it.
QMap<QString, QStringList> Columns(const QString& path, QString* journalMode)
{
    QMap<QString, QStringList> result;
    // A fresh UUID per call keeps the name from colliding with any other connection in Qt's
    // process-wide registry.
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        if (database.open()) {
            for (const QString& table : database.tables())
                if (!table.startsWith(QStringLiteral("sqlite_"))) {
                    const QSqlRecord record = database.record(table);
                    QStringList names;
                    for (int i = 0; i < record.count(); ++i)
                        names << record.fieldName(i);
                    result.insert(table, names);
                }
            QSqlQuery query(database);
            if (journalMode && query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next())
                *journalMode = query.value(0).toString();
        }
    }
    // Runs only after the inner block has destroyed database and query; removing a connection that
    // is still referenced makes Qt warn that it is in use.
    QSqlDatabase::removeDatabase(name);
    return result;
}

TEST(SchemasTest, ToolCreatesTheAlertDatabaseInWalMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Alerts11.db"));
    const TToolRun run = RunTool({QStringLiteral("create-alerts"), path});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    QString journal;
    // QMap keeps its keys sorted, so keys() lists the tables in alphabetical order, and the
    // expected list below has to be written in that order.
    const auto columns = Columns(path, &journal);
    EXPECT_EQ(journal, QStringLiteral("wal"));
    EXPECT_EQ(columns.keys(), (QStringList{QStringLiteral("ActiveOrders"), QStringLiteral("CanceledOrders"),
                                           QStringLiteral("FilledOrders"), QStringLiteral("OpenPositions"),
                                           QStringLiteral("ZovrantChanges")}));
    EXPECT_EQ(columns.value(QStringLiteral("FilledOrders")).size(), 22);
    EXPECT_EQ(columns.value(QStringLiteral("ActiveOrders")).size(), 18);
    EXPECT_EQ(columns.value(QStringLiteral("CanceledOrders")).size(), 17);
    EXPECT_EQ(columns.value(QStringLiteral("OpenPositions")).size(), 22);
    // The twelve columns that all three order tables share; a failure names both the table and the
    // column.
    for (const QString& table : {QStringLiteral("FilledOrders"), QStringLiteral("ActiveOrders"), QStringLiteral("CanceledOrders")}) {
        const QStringList names = columns.value(table);
        for (const char* column : {"ID", "Symbol", "Description", "OrderType", "Order", "System", "Workspace",
                                   "Signal", "Interval", "Order Number", "Time Placed", "Alert String"})
            EXPECT_TRUE(names.contains(QLatin1String(column))) << table.toStdString() << " " << column;
    }
    EXPECT_TRUE(columns.value(QStringLiteral("FilledOrders")).contains(QStringLiteral("Fill Price")));
    EXPECT_TRUE(columns.value(QStringLiteral("FilledOrders")).contains(QStringLiteral("Time Filled")));
    EXPECT_TRUE(columns.value(QStringLiteral("CanceledOrders")).contains(QStringLiteral("Canceled Number")));
    EXPECT_EQ(columns.value(QStringLiteral("OpenPositions")).first(), QStringLiteral("ID"));
}

// An alert database made without the change journal gets one; anything else is refused and
// left as it was.
TEST(SchemasTest, ToolAddsTheChangeJournalToAnAlertDatabaseOnce)
{
    QTemporaryDir dir;
    // Builds a file by running statements directly, without the tool, so the tool meets a file it
    // did not make; it uses EXPECT rather than ASSERT because gtest's ASSERT macros only compile
    // in functions that return void.
    auto makeFile = [&dir](const QString& name, const QStringList& statements) {
        const QString path = dir.filePath(name);
        const QString connection = QUuid::createUuid().toString();
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            database.setDatabaseName(path);
            EXPECT_TRUE(database.open());
            QSqlQuery query(database);
            for (const QString& statement : statements)
                EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
        }
        QSqlDatabase::removeDatabase(connection);
        return path;
    };
    // The file holds exactly the statements of AlertSchema(); after add-journal it must also hold
    // ZovrantChanges.
    const QString alerts = makeFile(QStringLiteral("old-alerts.db"), AlertSchema());
    TToolRun run = RunTool({QStringLiteral("add-journal"), alerts});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(Columns(alerts, nullptr).contains(QStringLiteral("ZovrantChanges")));

    // mid(0, 2) keeps only the first two statements, which gives an incomplete alert file.
    const QString partial = makeFile(QStringLiteral("partial.db"), AlertSchema().mid(0, 2));
    // The already journaled file and the partial file must each be refused with exit code 1 and
    // the path in stderr; the byte comparison also catches a change that was written and then
    // undone.
    for (const QString& path : {alerts, partial}) {
        const QByteArray before = ReadWholeFile(path);
        run = RunTool({QStringLiteral("add-journal"), path});
        EXPECT_EQ(run.ExitCode, 1) << path.toStdString();
        EXPECT_TRUE(run.Err.contains(path)) << run.Err.toStdString();
        EXPECT_EQ(ReadWholeFile(path), before) << path.toStdString();
    }
    // A path that does not exist is refused, and the refusal must not create the file.
    run = RunTool({QStringLiteral("add-journal"), dir.filePath(QStringLiteral("missing.db"))});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing.db"))));
}

TEST(SchemasTest, ToolCreatesTheBridgeDatabase)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QuikData.db"));
    const TToolRun run = RunTool({QStringLiteral("create-bridge"), path});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const auto columns = Columns(path, nullptr);
    // These counts are compared table by table; the key comparison below also catches a table that
    // is missing or extra.
    const QMap<QString, int> expected{
        {QStringLiteral("tParam"), 36}, {QStringLiteral("tPortfolio"), 15}, {QStringLiteral("tSecCode"), 13},
        {QStringLiteral("tWorkSpaces"), 2}, {QStringLiteral("tStrategy"), 2}, {QStringLiteral("tOrderNumber"), 13},
        {QStringLiteral("tclients"), 9}, {QStringLiteral("tClientOpenPositions"), 10},
        {QStringLiteral("tBridgeHolder"), 5}};
    EXPECT_EQ(columns.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        EXPECT_EQ(columns.value(it.key()).size(), it.value()) << it.key().toStdString();
    // The entry's transaction number comes last, after the columns the positions always had.
    EXPECT_EQ(columns.value(QStringLiteral("tClientOpenPositions")).last(), QStringLiteral("trans_id"));
    // The report's hop times come last, after the columns the report always had.
    EXPECT_EQ(columns.value(QStringLiteral("tOrderNumber")).mid(9),
              (QStringList{QStringLiteral("seen_ms"), QStringLiteral("written_ms"), QStringLiteral("accepted_ms"),
                           QStringLiteral("done_ms")}));
    // The whole column order of tSecCode is fixed, not just its count of 13.
    EXPECT_EQ(columns.value(QStringLiteral("tSecCode")),
              (QStringList{QStringLiteral("SecCode"), QStringLiteral("FixVol"), QStringLiteral("Part"),
                           QStringLiteral("Traded"), QStringLiteral("LotSize"), QStringLiteral("Class_Code"),
                           QStringLiteral("Ticker"), QStringLiteral("Slippage"), QStringLiteral("Digits"),
                           QStringLiteral("MaxLots"), QStringLiteral("MaxValue"), QStringLiteral("PriceBand"),
                           QStringLiteral("MaxPosition")}));
    // tclients has 9 columns, so mid(7) gives its last two.
    EXPECT_EQ(columns.value(QStringLiteral("tclients")).mid(7),
              (QStringList{QStringLiteral("Multiplier"), QStringLiteral("MaxLoss")}));
}

TEST(SchemasTest, ToolRefusesAnExistingFileAndBadArguments)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("taken.db"));
    // Gives the path existing content, which the create commands must refuse to overwrite.
    WriteWholeFile(path, "operator's data");
    // Each create command must exit nonzero, name the path, and leave the bytes exactly as they
    // were.
    for (const char* command : {"create-alerts", "create-bridge"}) {
        const TToolRun run = RunTool({QLatin1String(command), path});
        EXPECT_NE(run.ExitCode, 0);
        EXPECT_TRUE(run.Err.contains(path)) << run.Err.toStdString();
        EXPECT_EQ(ReadWholeFile(path), QByteArray("operator's data"));
    }
    // No arguments, a command without a path, an unknown command, and one argument too many; each
    // must exit 2 and print the usage text.
    const QStringList bad[] = {{}, {QStringLiteral("create-alerts")}, {QStringLiteral("drop"), dir.filePath(QStringLiteral("x.db"))},
                               {QStringLiteral("create-bridge"), QStringLiteral("a"), QStringLiteral("b")}};
    for (const QStringList& arguments : bad) {
        const TToolRun run = RunTool(arguments);
        EXPECT_EQ(run.ExitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("Usage: zovrant-db create-alerts PATH")));
    }
    // The unknown command drop must not have created its path.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.db"))));
}

TEST(SchemasTest, CreationLeavesNoFileWhenTheFolderIsMissing)
{
    QTemporaryDir dir;
    // None of the nested folders exist; creation must throw TError and leave nothing at the path.
    const QString path = dir.filePath(QStringLiteral("no/such/folder/QuikData.db"));
    EXPECT_THROW(CreateBridgeDatabase(path), TError);
    EXPECT_FALSE(QFile::exists(path));
}

// Runs statements on a SQLite file from this process, with Zovrant's text comparison; the
// first column of the last statement's rows, one per line.
QString RunHere(const QString& path, const QStringList& statements)
{
    // values is cleared before each statement, so only the rows of the last statement are
    // returned; EXPECT replaces ASSERT because the function returns a QString.
    QStringList values;
    const QString name = QUuid::createUuid().toString();
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(path);
        EXPECT_TRUE(database.open());
        QSqlQuery query(database);
        for (const QString& statement : statements) {
            values.clear();
            EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
            while (query.next())
                values << query.value(0).toString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return values.join(QLatin1Char('\n'));
}

// Passes the file and the statement text to the shell as arguments; trimming drops the trailing
// newline, so several result rows come back joined by single newlines.
QString RunShell(const QString& path, const QString& statements)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path, statements});
    // If the shell never starts or hangs, this expectation fails and the output read below is
    // empty.
    EXPECT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    return QString::fromUtf8(shell.readAllStandardOutput().trimmed());
}

TEST(SchemasTest, OtherProgramsReadAndCompareTheFilesWithoutZovrant)
{
    // The text columns' comparison is one every SQLite program knows.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("QuikData.db"));
    CreateBridgeDatabase(path);
    // The row's ticker is 'Sber' and the query asks for 'SBER'; a count of 1 shows the shell
    // compares this column without regard to case.
    EXPECT_EQ(RunShell(path, QStringLiteral("INSERT INTO tSecCode (SecCode, Ticker) VALUES ('SBER', 'Sber');"
                                            "SELECT COUNT(*) FROM tSecCode WHERE Ticker = 'SBER';")),
              QStringLiteral("1"));

    // An index on client codes written by both, Zovrant and a program without its
    // comparison (the terminal's export): on codes of ASCII characters both keep one order,
    // so either finds the other's rows through it and finds the index in order. Letters,
    // digits and the signs between the upper- and the lower-case letters.
    RunHere(path, {QStringLiteral("INSERT INTO tPortfolio (id_client, curallassets) VALUES "
                                  "('C_7', 1), ('c[2', 2), ('AB', 3), ('ab_', 4), ('Z^', 5), ('z`9', 6)")});
    // 'C_7' was written by this process and is found by the shell as 'c_7'; the shell prints the
    // stored real 1 as 1.0, and integrity_check prints ok first.
    EXPECT_EQ(RunShell(path, QStringLiteral("INSERT INTO tPortfolio (id_client, curallassets) VALUES "
                                            "('c_8', 7), ('C]1', 8), ('aB', 9), ('zZ', 10);"
                                            "PRAGMA integrity_check;"
                                            "SELECT curallassets FROM tPortfolio WHERE id_client = 'c_7';")),
              QStringLiteral("ok\n1.0"));
    // After the shell's inserts, this process must also find the index consistent.
    EXPECT_EQ(RunHere(path, {QStringLiteral("PRAGMA integrity_check")}), QStringLiteral("ok"));
    // Qt's toString prints the real 8 as "8"; 'C]1' was written by the shell and is found here
    // under other letter case.
    EXPECT_EQ(RunHere(path, {QStringLiteral("SELECT curallassets FROM tPortfolio WHERE id_client = 'c]1'")}),
              QStringLiteral("8"));
    // 'AB' from this process and 'aB' from the shell both match, and sorting by curallassets gives
    // 3 and then 9.
    EXPECT_EQ(RunHere(path, {QStringLiteral("SELECT curallassets FROM tPortfolio WHERE id_client = 'AB' "
                                            "ORDER BY curallassets")}),
              QStringLiteral("3\n9"));
}

} // namespace
