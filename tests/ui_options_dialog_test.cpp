/*
 * Drives the program's settings dialog end to end through its real widgets, with the real main
 * window and core built over two test databases and a temporary program folder that holds a small
 * settings file. Each test opens the dialog through the window's action, then types and clicks as
 * an operator would. It then checks the live settings, the timer periods, the settings file on
 * disk, the texts caught by the environment's message and question recorders, and the database
 * rows. The tests expect typed values to reach the live settings at once, the file to be written
 * only on OK, and Cancel to put the saved values back.
 */
#include "base/CodePage.h"
#include "data/SessionTime.h"
#include "shell/MainCore.h"
#include "shell/ui/DataGrid.h"
#include "shell/ui/DBNavigator.h"
#include "shell/ui/FileNameEdit.h"
#include "shell/ui/GridFind.h"
#include "shell/ui/GridFooter.h"
#include "shell/ui/HelpWindow.h"
#include "shell/ui/MainWindow.h"
#include "shell/ui/OptionsDialog.h"
#include "shell/ui/RadioGroup.h"
#include "tests/support/SmtpTestServer.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestEnvironment.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Expected texts from the message recorder: a value that is not a valid number, a time that is not
// valid, and a new security row left without its code column.
const QString kBadData = QStringLiteral("Введите верные данные!");
const QString kBadTime = QStringLiteral("Введено неверное время!");
const QString kNoSecCode = QStringLiteral("Введите данные в поле \"Код в Quik`е\"");
// The settings file each test starts from. Byte comparisons against it show that nothing has been
// saved yet; the CRLF endings match the form the tests expect in written sections.
const QByteArray kFirstFile = "[Quik]\r\nQuikConnectTimeOut=0\r\n";

// The real main window and its settings dialog over the program's core, two test
// databases and a program folder with a settings file. Message boxes and questions go to
// recorders; the dialog is driven through its widgets.
class OptionsDialogTest : public ::testing::Test {
protected:
    // Supplies the environment the core runs in; its Messages and Errors lists collect what would
    // otherwise be shown to the operator.
    TTestEnvironment Env;
    // Holds the two test databases; most row counts read the one at BridgePath.
    TTestDatabases Bases;
    // Serves as the program folder, where the settings file is read and written.
    QTemporaryDir ProgramDir;
    // Built from Env's environment, so it must stay declared after Env, because members are
    // initialised in declaration order.
    TOperationLog Log{Env.Environment};
    // Held by pointer so that TearDown can destroy the window before the core it was built over.
    std::unique_ptr<TMainCore> Core;
    std::unique_ptr<TfmMain> Window;
    // Belongs to the window and lives as long as it does, across every showing; the test never
    // deletes it.
    TfmOpt* Dialog = nullptr;
    // Every text passed to the confirmation hook, in the order asked.
    QStringList Questions;
    // What the confirmation hook returns; tests set it to false to refuse a deletion.
    bool Answer = true;

    // The order matters: the settings file must exist before the core reads it, the core's
    // settings are pointed at the test files before the window is built on them, and the window
    // owns the dialog taken last.
    void SetUp() override
    {
        QDir(Bases.Folder()).mkdir(QStringLiteral("quik"));
        Log.OpenFile(Bases.FilePath(QStringLiteral("Zovrant.log")));
        // A comma as the separator makes "12345,5" a valid number and "12.5" a refused one.
        Env.Environment.Regional.DecimalSeparator = QLatin1Char(',');
        // Records each question and returns the current Answer, so a test can refuse and then
        // accept the same deletion.
        Env.Environment.Confirm = [this](const QString& text) {
            Questions << text;
            return Answer;
        };
        WriteWholeFile(IniPath(), kFirstFile);
        // The trailing separator is part of the folder string; the same form is used wherever a
        // second core or a bare TSettings reads this folder.
        Core = std::make_unique<TMainCore>(Env.Environment, Log, ProgramDir.path() + QLatin1Char('/'));
        // Points the freshly loaded settings at the test databases and files.
        PointAtTestFiles(Core->Settings(), Bases);
        Window = std::make_unique<TfmMain>(*Core);
        Window->show();
        Dialog = Window->fmOpt;
    }

    void TearDown() override
    {
        // The window goes first because it was built over the core.
        Window.reset();
        Core.reset();
    }

    QString IniPath() const { return QDir(ProgramDir.path()).filePath(QStringLiteral("Zovrant.ini")); }

    // Opens the dialog through the window's action, the same one the toolbar and the settings menu
    // hold. A failed ASSERT here returns only from this helper, and the calling test runs on.
    void Open()
    {
        Window->actOpt->trigger();
        ASSERT_TRUE(Dialog->isVisible());
    }
    // BitBtn1 is the dialog's default button, and the tests treat it as OK.
    void ClickOk() { QTest::mouseClick(Dialog->BitBtn1, Qt::LeftButton); }

    // Key presses with the text's characters, Cyrillic ones too.
    static void Keys(QWidget* widget, const QString& text)
    {
        // Characters below 128 go through keyClick as Latin-1 keys. Any other character is sent as
        // a key event that carries only its text, with Key_unknown, which the line edit inserts
        // from the event text. For example, "пароль 1" gives six text-only events, then a space
        // and a '1' as ordinary keys.
        for (QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClick(widget, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    // Types into a field as the operator does, replacing what it held.
    static void Type(QLineEdit* field, const QString& text)
    {
        // Select-and-Delete clears a plain field. A masked field keeps its literal separators, so
        // it is emptied directly and the cursor is put at the start, so that typed digits fill the
        // mask from its first place: "093000" becomes "09:30:00".
        if (field->inputMask().isEmpty()) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
        } else {
            field->setText(QString());
            field->setCursorPosition(0);
        }
        Keys(field, text);
    }

    // Connects the databases through the watcher's action, without going through the dialog.
    void Connect() { Core->Watch().actConnectToBaseExecute(); }

    // Starts editing the grid's current cell (F2), types the text and presses Enter.
    static void TypeCell(TDataGrid* grid, const QString& text)
    {
        // F2 opens the cell editor. Of the line edits under the viewport, the last visible one
        // found is taken as the editor. A failed ASSERT returns from this helper only. Events are
        // processed after Enter so that the commit and any move to the next cell have happened
        // before the caller checks.
        QTest::keyClick(grid, Qt::Key_F2);
        QLineEdit* editor = nullptr;
        for (QLineEdit* candidate : grid->viewport()->findChildren<QLineEdit*>()) {
            if (candidate->isVisible())
                editor = candidate;
        }
        ASSERT_NE(editor, nullptr) << "no cell editor opened";
        editor->selectAll();
        Keys(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    static void GoTo(TDataGrid* grid, int row, int column)
    {
        // Moves the current cell directly, with no key or mouse input.
        grid->setCurrentIndex(grid->model()->index(row, column));
    }
    static QString Cell(TDataGrid* grid, int row, int column)
    {
        return grid->model()->index(row, column).data().toString();
    }
    QStringList Footers() const
    {
        // Reads footer cells 1 to 3; cell 0 is not checked. The expectations show them counting
        // the traded rows, summing their FixVol and summing their Part.
        return {Dialog->grdSecCodeFooter->Text(1), Dialog->grdSecCodeFooter->Text(2), Dialog->grdSecCodeFooter->Text(3)};
    }
    int RowsOf(const QString& table, const QString& condition = QStringLiteral("1=1"))
    {
        // The condition is spliced into the SQL text as given; the default "1=1" counts every row
        // of the table in the bridge database.
        return Bases.Scalar(Bases.BridgePath(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, condition))
            .toInt();
    }
    void AddSecurity(const QString& ticker, bool traded, double fixVol, double part)
    {
        // The ticker also serves as the security code; the class code, lot size, digits and
        // slippage are the same for every row added this way.
        Bases.Insert(Bases.BridgePath(), QStringLiteral("tSecCode"),
                     {{QStringLiteral("Ticker"), ticker}, {QStringLiteral("SecCode"), ticker},
                      {QStringLiteral("Traded"), traded}, {QStringLiteral("FixVol"), fixVol},
                      {QStringLiteral("Part"), part}, {QStringLiteral("Class_Code"), QStringLiteral("TQBR")},
                      {QStringLiteral("LotSize"), 10}, {QStringLiteral("Digits"), 2},
                      {QStringLiteral("Slippage"), 0.1}});
    }
};

// One text field of the dialog, what the operator types and what the settings then hold.
struct TTextCase {
    // Member pointers let one table drive both the dialog field and its setting. Typed and Held
    // differ only where a mask adds characters, as with the times.
    QLineEdit* TfmOpt::*Field;
    QString TSettings::*Setting;
    QString Typed;
    QString Held;
};
struct TFlagCase {
    // A checkbox paired with the bool setting it edits.
    QCheckBox* TfmOpt::*Field;
    bool TSettings::*Setting;
};
struct TChoiceCase {
    // A radio group, the int setting it edits, and the item the test clicks.
    TRadioGroup* TfmOpt::*Field;
    int TSettings::*Setting;
    int Index;
};

// S is defined only for this list and undefined straight after it. The Cyrillic paths and password
// check that non-ASCII text survives the round trip through the file.
QList<TTextCase> TypedTexts()
{
#define S QStringLiteral
    return {{&TfmOpt::edtFixVol, &TSettings::edtFixVol, S("12345,5"), S("12345,5")},
            {&TfmOpt::edtPart, &TSettings::edtPart, S("7,5"), S("7,5")},
            {&TfmOpt::edtTime1, &TSettings::edtTime1, S("093000"), S("09:30:00")},
            {&TfmOpt::edtTime2, &TSettings::edtTime2, S("181500"), S("18:15:00")},
            {&TfmOpt::edtTRO, &TSettings::edtTRO, S("/srv/квик/Trans.tro"), S("/srv/квик/Trans.tro")},
            {&TfmOpt::edtInfoLog, &TSettings::edtInfoLog, S("/srv/квик/info.log"), S("/srv/квик/info.log")},
            {&TfmOpt::edtAccountMicex, &TSettings::edtAccountMicex, S("L01-12345678"), S("L01-12345678")},
            {&TfmOpt::edtAccountFORTS, &TSettings::edtAccountFORTS, S("SPBFUT01"), S("SPBFUT01")},
            {&TfmOpt::edtIntTable, &TSettings::edtIntTable, S("3"), S("3")},
            {&TfmOpt::edtQuikConnectTimeOut, &TSettings::edtQuikConnectTimeOut, S("45"), S("45")},
            {&TfmOpt::edtCode, &TSettings::edtCode, S("777"), S("777")},
            {&TfmOpt::edtAlerts, &TSettings::edtAlerts, S("/srv/омега/Alerts.mdb"), S("/srv/омега/Alerts.mdb")},
            {&TfmOpt::edtQuikData, &TSettings::edtQuikData, S("/srv/мост/QuikData.mdb"), S("/srv/мост/QuikData.mdb")},
            {&TfmOpt::edtSMTP, &TSettings::edtSMTP, S("smtp.zovrant.test"), S("smtp.zovrant.test")},
            {&TfmOpt::edtPort, &TSettings::edtPort, S("2525"), S("2525")},
            {&TfmOpt::edtUser, &TSettings::edtUser, S("trader"), S("trader")},
            {&TfmOpt::edtPassword, &TSettings::edtPassword, S("пароль 1"), S("пароль 1")},
            {&TfmOpt::edtFromName, &TSettings::edtFromName, S("Торговый робот"), S("Торговый робот")},
            {&TfmOpt::edtFromAddress, &TSettings::edtFromAddress, S("robot@zovrant.test"), S("robot@zovrant.test")},
            {&TfmOpt::edtEmail1, &TSettings::edtEmail1, S("trader@zovrant.test"), S("trader@zovrant.test")},
            {&TfmOpt::edtEmail2, &TSettings::edtEmail2, S("79990000000@sms.zovrant.test"),
             S("79990000000@sms.zovrant.test")}};
#undef S
}

// Every flag is switched to the opposite of its default.
const QList<TFlagCase> kFlags = {
    {&TfmOpt::chExitQty, &TSettings::chExitQty},         {&TfmOpt::chQuikConnect, &TSettings::chQuikConnect},
    {&TfmOpt::chConnect, &TSettings::chConnect},         {&TfmOpt::chAuten, &TSettings::chAuten},
    {&TfmOpt::chSendTrans_Id, &TSettings::chSendTrans_Id}, {&TfmOpt::chSendTrans_done, &TSettings::chSendTrans_done},
    {&TfmOpt::chSendQuikConnect, &TSettings::chSendQuikConnect}};

const QList<TChoiceCase> kChoices = {{&TfmOpt::rgpPositionSize, &TSettings::rgpPositionSize, 3},
                                     {&TfmOpt::rgpFilled, &TSettings::rgpFilled, 0},
                                     {&TfmOpt::rgpSingleMulti, &TSettings::rgpSingleMulti, 1}};

TEST_F(OptionsDialogTest, EveryControlGoesThroughOkIntoTheFileAndBackIntoANewDialog)
{
    Open();
    // A default-constructed TSettings provides the starting checkbox states, so every click below
    // moves a flag away from its default.
    const TSettings defaults;
    for (const TTextCase& c : TypedTexts())
        Type(Dialog->*c.Field, c.Typed);
    for (const TFlagCase& c : kFlags) {
        ASSERT_EQ((Dialog->*c.Field)->isChecked(), defaults.*c.Setting);
        // The click is aimed at the left edge at mid-height, where the check indicator is drawn,
        // so it lands on the button whatever the widget's width.
        QTest::mouseClick(Dialog->*c.Field, Qt::LeftButton, Qt::NoModifier, QPoint(4, (Dialog->*c.Field)->height() / 2));
    }
    for (const TChoiceCase& c : kChoices)
        QTest::mouseClick((Dialog->*c.Field)->Item(c.Index), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // The path of the import file comes from its browse button.
    const QString chosen = QStringLiteral("/srv/квик/Trans.tri");
    QString offered;
    // Replaces the file chooser so that no real dialog opens; it records the path it is offered
    // and returns the chosen one.
    Dialog->FileNameEdit(Dialog->edtTRI)->Chooser = [&](QWidget*, const QString& current, const QString&) {
        offered = current;
        return chosen;
    };
    QTest::mouseClick(Dialog->FileNameEdit(Dialog->edtTRI)->Browse, Qt::LeftButton);
    // The chooser is offered the field's current value, which points into the test folder's quik
    // subfolder.
    EXPECT_EQ(offered, Bases.FilePath(QStringLiteral("quik/trans.tri")));
    // The field shows the returned path with the platform's native separators.
    EXPECT_EQ(Dialog->edtTRI->text(), QDir::toNativeSeparators(chosen));

    // What is typed is the program's setting at once, before OK.
    TSettings& live = Core->Settings();
    // Values are checked in the live settings before OK, so each edit must be applied as soon as
    // it is typed.
    for (const TTextCase& c : TypedTexts())
        EXPECT_EQ(live.*c.Setting, c.Held) << c.Typed.toStdString();
    EXPECT_EQ(live.edtTRI, QDir::toNativeSeparators(chosen));
    EXPECT_EQ(ReadWholeFile(IniPath()), kFirstFile) << "nothing is saved before OK";

    ClickOk();
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_TRUE(Env.Messages.isEmpty()) << Env.Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Env.Errors.isEmpty()) << Env.Errors.join(QLatin1Char('|')).toStdString();

    // A separate TSettings loads the file by itself, which proves that the values are on disk and
    // not only in memory.
    TSettings saved;
    saved.ProgramFolder = ProgramDir.path() + QLatin1Char('/');
    saved.LoadSettings();
    for (const TTextCase& c : TypedTexts())
        EXPECT_EQ(saved.*c.Setting, c.Held) << c.Typed.toStdString();
    EXPECT_EQ(saved.edtTRI, QDir::toNativeSeparators(chosen));
    for (const TFlagCase& c : kFlags)
        EXPECT_EQ(saved.*c.Setting, !(defaults.*c.Setting));
    for (const TChoiceCase& c : kChoices)
        EXPECT_EQ(saved.*c.Setting, c.Index);
    // The password is stored shifted, not as typed.
    const QByteArray file = ReadWholeFile(IniPath());
    // The password must appear in the file neither as Windows-1251 bytes nor as UTF-8.
    EXPECT_FALSE(file.contains(ToCp1251(QStringLiteral("пароль 1"))));
    EXPECT_FALSE(file.contains(QStringLiteral("пароль 1").toUtf8()));

    // A program started afterwards shows every value in its dialog.
    TMainCore nextCore(Env.Environment, Log, ProgramDir.path() + QLatin1Char('/'));
    TfmMain nextWindow(nextCore);
    TfmOpt* next = nextWindow.fmOpt;
    nextWindow.actOpt->trigger();
    for (const TTextCase& c : TypedTexts())
        EXPECT_EQ((next->*c.Field)->text(), c.Held) << c.Typed.toStdString();
    EXPECT_EQ(next->edtTRI->text(), QDir::toNativeSeparators(chosen));
    for (const TFlagCase& c : kFlags)
        EXPECT_EQ((next->*c.Field)->isChecked(), !(defaults.*c.Setting));
    for (const TChoiceCase& c : kChoices)
        EXPECT_EQ((next->*c.Field)->ItemIndex(), c.Index);
    // Closes the second dialog without saving.
    next->reject();
}

TEST_F(OptionsDialogTest, OkTakesTheTimerPeriodsAndTheWorkingModeAtOnce)
{
    Open();
    Type(Dialog->edtIntTable, QStringLiteral("3"));
    Type(Dialog->edtQuikConnectTimeOut, QStringLiteral("45"));
    QTest::mouseClick(Dialog->rgpSingleMulti->Item(1), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // The update timer still has its starting period of 1000 ms before OK.
    EXPECT_EQ(Core->timUpdateTable().Period(), 1000) << "a typed period waits for OK";
    ClickOk();
    // The table interval is entered in seconds: "3" gives 3000 ms, and a timeout of "45" gives
    // 45000 ms.
    EXPECT_EQ(Core->timUpdateTable().Period(), 3000);
    EXPECT_EQ(Core->timInfoLog().Period(), 45000);
    // Status panel 4 names the working mode; item 1 of the group is MULTI.
    EXPECT_EQ(Window->StatusPanels[4]->text(), QStringLiteral("MULTI"));
}

TEST_F(OptionsDialogTest, CancelPutsTheSavedSettingsAndPeriodsBack)
{
    Open();
    Type(Dialog->edtIntTable, QStringLiteral("2"));
    // The first OK writes the test paths into the file, so that Cancel later has saved values to
    // return to.
    ClickOk(); // the test paths and a period of 2 s are now in the file
    // A copy of the saved state; the edits below change the live settings, not this copy.
    const TSettings before = Core->Settings();
    ASSERT_EQ(Core->timUpdateTable().Period(), 2000);

    Open();
    Type(Dialog->edtTRI, QStringLiteral("/elsewhere/Trans.tri"));
    Type(Dialog->edtAlerts, QStringLiteral("/elsewhere/Alerts.mdb"));
    Type(Dialog->edtIntTable, QStringLiteral("7"));
    QTest::mouseClick(Dialog->rgpSingleMulti->Item(1), Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    // The typed path reaches the live settings before Cancel, so Cancel has something to undo.
    EXPECT_EQ(Core->Settings().edtTRI, QStringLiteral("/elsewhere/Trans.tri"));
    // BitBtn2 is used as the Cancel button.
    QTest::mouseClick(Dialog->BitBtn2, Qt::LeftButton);

    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(Core->Settings().edtTRI, before.edtTRI);
    EXPECT_EQ(Core->Settings().edtAlerts, before.edtAlerts);
    EXPECT_EQ(Core->Settings().edtIntTable, QStringLiteral("2"));
    // The working mode goes back to item 0 along with the texts and the period.
    EXPECT_EQ(Core->Settings().rgpSingleMulti, 0);
    EXPECT_EQ(Core->timUpdateTable().Period(), 2000);
    // Shown again, the dialog shows the saved values.
    Open();
    EXPECT_EQ(Dialog->edtTRI->text(), before.edtTRI);
    EXPECT_EQ(Dialog->edtIntTable->text(), QStringLiteral("2"));
    EXPECT_EQ(Dialog->rgpSingleMulti->ItemIndex(), 0);
    Dialog->reject();
    EXPECT_TRUE(Env.Errors.isEmpty()) << Env.Errors.join(QLatin1Char('|')).toStdString();
}

// One refused entry: Name becomes the test's name, Message is the single expected message, and
// Corrected is a value that must then pass.
struct TCheckCase {
    const char* Name;
    QLineEdit* TfmOpt::*Field;
    QString TSettings::*Setting;
    QString Typed;
    QString Message;
    QString Corrected;
};

class OptionsCheckTest : public OptionsDialogTest, public ::testing::WithParamInterface<TCheckCase> {};

// A value that fails its check is named, gets the focus (on its page), keeps the dialog
// open with the entry as typed, never reaches the settings or the file, and passes once
// corrected.
TEST_P(OptionsCheckTest, ABadEntryIsRefusedWithItsMessageAndTheFocus)
{
    const TCheckCase& c = GetParam();
    Open();
    // Starts from the first page, so the later page check shows that the dialog switches to the
    // page that holds the refused field.
    Dialog->PageControl1->setCurrentIndex(0);
    Type(Dialog->*c.Field, c.Typed);
    const QString shown = (Dialog->*c.Field)->text();
    // A value that does not convert leaves the previous setting in place, so it differs from the
    // text shown.
    EXPECT_NE(Core->Settings().*c.Setting, shown) << "a value that does not convert stays out of the settings";

    ClickOk();
    EXPECT_EQ(Env.Messages, QStringList{c.Message});
    EXPECT_TRUE(Dialog->isVisible()) << "the dialog opens again";
    // The dialog ends with Retry and is shown again, not closed.
    EXPECT_EQ(Dialog->result(), TfmOpt::Retry);
    EXPECT_EQ(Dialog->focusWidget(), Dialog->*c.Field);
    EXPECT_TRUE(Dialog->PageControl1->currentWidget()->isAncestorOf(Dialog->*c.Field));
    EXPECT_EQ((Dialog->*c.Field)->text(), shown) << "the entry stays as typed";
    EXPECT_EQ(ReadWholeFile(IniPath()), kFirstFile);

    Env.Messages.clear();
    Type(Dialog->*c.Field, c.Corrected);
    ClickOk();
    EXPECT_TRUE(Env.Messages.isEmpty()) << Env.Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(Dialog->isVisible());
    // The file changes only once every check passes.
    EXPECT_NE(ReadWholeFile(IniPath()), kFirstFile);
}

#define S QStringLiteral
// Why each case fails: "12.5" uses a point while the separator is a comma; port 70000 is above the
// largest TCP port, 65535; the table interval must be a whole number, and "0" is accepted; an
// empty timeout is refused; "1" fills only one time digit; "256000" would read as 25:60:00.
INSTANTIATE_TEST_SUITE_P(
    Checks, OptionsCheckTest,
    ::testing::Values(
        // The system's decimal separator here is a comma.
        TCheckCase{"FixVolWithAPoint", &TfmOpt::edtFixVol, &TSettings::edtFixVol, S("12.5"), kBadData, S("12,5")},
        TCheckCase{"PartNotANumber", &TfmOpt::edtPart, &TSettings::edtPart, S("abc"), kBadData, S("20")},
        TCheckCase{"PortNotANumber", &TfmOpt::edtPort, &TSettings::edtPort, S("25a"), kBadData, S("25")},
        TCheckCase{"PortOutOfRange", &TfmOpt::edtPort, &TSettings::edtPort, S("70000"), kBadData, S("587")},
        TCheckCase{"IntTableFraction", &TfmOpt::edtIntTable, &TSettings::edtIntTable, S("1,5"), kBadData, S("2")},
        TCheckCase{"IntTableNegative", &TfmOpt::edtIntTable, &TSettings::edtIntTable, S("-1"), kBadData, S("0")},
        TCheckCase{"TimeOutEmpty", &TfmOpt::edtQuikConnectTimeOut, &TSettings::edtQuikConnectTimeOut, S(""),
                   kBadData, S("30")},
        TCheckCase{"Time1Incomplete", &TfmOpt::edtTime1, &TSettings::edtTime1, S("1"), kBadTime, S("100000")},
        TCheckCase{"Time2NoSuchTime", &TfmOpt::edtTime2, &TSettings::edtTime2, S("256000"), kBadTime, S("235959")}),
    [](const ::testing::TestParamInfo<TCheckCase>& info) { return std::string(info.param.Name); });
#undef S

// The desk's risk controls on their page: each field and its setting.
struct TRiskField {
    // Key is the entry's name in the file's [Risk] section.
    QLineEdit* TfmOpt::*Field;
    int TSettings::*Setting;
    const char* Key;
};
const TRiskField kRiskFields[] = {{&TfmOpt::edtDuplicateMs, &TSettings::DuplicateMs, "DuplicateMs"},
                                  {&TfmOpt::edtMaxLinesPerOrder, &TSettings::MaxLinesPerOrder, "MaxLinesPerOrder"},
                                  {&TfmOpt::edtTxPerSecond, &TSettings::TxPerSecond, "TxPerSecond"},
                                  {&TfmOpt::edtTxBurst, &TSettings::TxBurst, "TxBurst"}};

TEST_F(OptionsDialogTest, TheRiskPageTakesWholeNumbersIntoTheSettingsAndTheFile)
{
    Open();
    // Page 5 is the risk page, the sixth tab.
    Dialog->PageControl1->setCurrentIndex(5);
    int typed = 1500;
    for (const TRiskField& f : kRiskFields) {
        EXPECT_EQ((Dialog->*f.Field)->text(), QStringLiteral("0")) << f.Key << ": off by default";
        Type(Dialog->*f.Field, QString::number(typed));
        EXPECT_EQ(Core->Settings().*f.Setting, typed) << f.Key << ": taken as typed";
        // Integer division gives 1500, 500, 166 and 55, since 500/3 is 166 and 166/3 is 55.
        typed /= 3;
    }
    ClickOk();
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_TRUE(Env.Messages.isEmpty()) << Env.Messages.join(QLatin1Char('|')).toStdString();
    const QByteArray file = ReadWholeFile(IniPath());
    // The expected section lists the keys in this order, with CRLF endings.
    EXPECT_TRUE(file.contains("[Risk]\r\nDuplicateMs=1500\r\nMaxLinesPerOrder=500\r\nTxPerSecond=166\r\nTxBurst=55\r\n"))
        << file.toStdString();

    // A program started afterwards shows them; Cancel after a change puts them back.
    TMainCore nextCore(Env.Environment, Log, ProgramDir.path() + QLatin1Char('/'));
    TfmMain nextWindow(nextCore);
    nextWindow.actOpt->trigger();
    typed = 1500;
    for (const TRiskField& f : kRiskFields) {
        EXPECT_EQ((nextWindow.fmOpt->*f.Field)->text(), QString::number(typed)) << f.Key;
        typed /= 3;
    }
    // A typed 0 is taken at once, and Cancel puts back the 166 loaded from the file.
    Type(nextWindow.fmOpt->edtTxPerSecond, QStringLiteral("0"));
    EXPECT_EQ(nextCore.Settings().TxPerSecond, 0);
    QTest::mouseClick(nextWindow.fmOpt->BitBtn2, Qt::LeftButton);
    EXPECT_EQ(nextCore.Settings().TxPerSecond, 166);
}

// Following each signal, on the same page: the defaults shown, a typed value taken, a bad
// one refused on OK, and the [Watch] section written.
TEST_F(OptionsDialogTest, TheWatchKeysShowTheirDefaultsAndGoToTheirSection)
{
    Open();
    // The watch keys share page 5 with the risk fields.
    Dialog->PageControl1->setCurrentIndex(5);
    EXPECT_EQ(Dialog->edtStragglerSeconds->text(), QStringLiteral("10"));
    EXPECT_EQ(Dialog->edtLatencyMinutes->text(), QStringLiteral("15"));
    Type(Dialog->edtStragglerSeconds, QStringLiteral("30"));
    // Zero is a valid value for the latency minutes.
    Type(Dialog->edtLatencyMinutes, QStringLiteral("0"));
    EXPECT_EQ(Core->Settings().StragglerSeconds, 30);
    EXPECT_EQ(Core->Settings().LatencyMinutes, 0);
    // A word instead of digits must keep the dialog open on OK.
    Type(Dialog->edtLatencyMinutes, QStringLiteral("пять"));
    ClickOk();
    EXPECT_TRUE(Dialog->isVisible()) << "a value that is no whole number is refused";
    Type(Dialog->edtLatencyMinutes, QStringLiteral("5"));
    ClickOk();
    EXPECT_FALSE(Dialog->isVisible());
    const QByteArray file = ReadWholeFile(IniPath());
    // Both keys are written one after the other, straggler first.
    EXPECT_TRUE(file.contains("StragglerSeconds=30\r\nLatencyMinutes=5\r\n")) << file.toStdString();
}

TEST_F(OptionsDialogTest, TheRiskPageRefusesWhatIsNotAWholeNumberOfZeroOrMore)
{
    Open();
    for (const TRiskField& f : kRiskFields) {
        // Each of the four refused forms is tried on each risk field: negative, fractional,
        // letters and empty.
        for (const QString& bad : {QStringLiteral("-1"), QStringLiteral("2,5"), QStringLiteral("abc"), QString()}) {
            SCOPED_TRACE(std::string(f.Key) + " \"" + bad.toStdString() + "\"");
            Env.Messages.clear();
            // Resetting to page 0 each time lets the page check show that the dialog moves to page
            // 5 for the refused field.
            Dialog->PageControl1->setCurrentIndex(0);
            Type(Dialog->*f.Field, bad);
            // What was typed on the way ("2" of "2,5") may be taken; the bad value itself is not.
            EXPECT_GE(Core->Settings().*f.Setting, 0);
            // The text shown never equals the setting's decimal form; an empty field can never
            // match, since QString::number never gives an empty string.
            EXPECT_NE(QString::number(Core->Settings().*f.Setting), (Dialog->*f.Field)->text());
            ClickOk();
            EXPECT_EQ(Env.Messages, QStringList{kBadData});
            EXPECT_TRUE(Dialog->isVisible());
            EXPECT_EQ(Dialog->focusWidget(), Dialog->*f.Field);
            EXPECT_EQ(Dialog->PageControl1->currentIndex(), 5);
            EXPECT_EQ(ReadWholeFile(IniPath()), kFirstFile);
        }
        // Each field is reset to a valid 0 before the next one, so only one field is bad at a
        // time.
        Type(Dialog->*f.Field, QStringLiteral("0"));
    }
    Env.Messages.clear();
    ClickOk();
    EXPECT_TRUE(Env.Messages.isEmpty()) << Env.Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(Dialog->isVisible());
}

TEST_F(OptionsDialogTest, ABadNumberAndABadTimeGiveBothMessagesAndTheFocusEndsOnTheTime)
{
    Open();
    Type(Dialog->edtPort, QStringLiteral("x"));
    // FixVol and Port are both bad, yet only one number message is expected, followed by the time
    // message.
    Type(Dialog->edtFixVol, QStringLiteral("y")); // first in the order of the checks
    Type(Dialog->edtTime1, QStringLiteral("99"));
    ClickOk();
    EXPECT_EQ(Env.Messages, (QStringList{kBadData, kBadTime}));
    // The time check comes last, so the focus is left on the time field.
    EXPECT_EQ(Dialog->focusWidget(), Dialog->edtTime1);
    EXPECT_TRUE(Dialog->isVisible());
    EXPECT_EQ(ReadWholeFile(IniPath()), kFirstFile);
    // Cancel then drops what was typed.
    QTest::mouseClick(Dialog->BitBtn2, Qt::LeftButton);
    EXPECT_FALSE(Dialog->isVisible());
    EXPECT_EQ(ReadWholeFile(IniPath()), kFirstFile);
}

TEST_F(OptionsDialogTest, BadValuesReadFromTheFileAreShownAndRefusedUntilCorrected)
{
    // A file with a FixVol that is not a number and a time in a form that does not fit the field.
    WriteWholeFile(IniPath(), "[Position]\r\nFixVol=abc\r\ntime1=9:30\r\n[Quik]\r\nQuikConnectTimeOut=0\r\n");
    Core->LoadSettingsReported();
    // Loading replaced the settings, so the paths are pointed back at the test files.
    PointAtTestFiles(Core->Settings(), Bases);
    Open();
    EXPECT_EQ(Dialog->edtFixVol->text(), QStringLiteral("abc"));
    ClickOk();
    EXPECT_EQ(Env.Messages, (QStringList{kBadData, kBadTime}));
    EXPECT_EQ(Dialog->focusWidget(), Dialog->edtTime1);
    Env.Messages.clear();
    Type(Dialog->edtFixVol, QStringLiteral("1500"));
    // The leading blank stays in the mask; the saved time still reads as 9:30.
    Type(Dialog->edtTime1, QStringLiteral("_93000")); // the first hour digit left blank
    ClickOk();
    EXPECT_TRUE(Env.Messages.isEmpty()) << Env.Messages.join(QLatin1Char('|')).toStdString();
    TSettings saved;
    saved.ProgramFolder = ProgramDir.path() + QLatin1Char('/');
    saved.LoadSettings();
    EXPECT_EQ(saved.edtFixVol, QStringLiteral("1500"));
    EXPECT_EQ(SessionTime(saved.edtTime1), QTime(9, 30));
}

TEST_F(OptionsDialogTest, PagesCaptionsAndTheWayIn)
{
    EXPECT_EQ(Dialog->windowTitle(), QStringLiteral("Настройки"));
    EXPECT_EQ(Dialog->size(), QSize(708, 493));
    QStringList pages;
    for (int i = 0; i < Dialog->PageControl1->count(); ++i)
        pages << Dialog->PageControl1->tabText(i);
    EXPECT_EQ(pages, (QStringList{QStringLiteral("Позиции"), QStringLiteral("Quik"), QStringLiteral("Сообщения"),
                                  QStringLiteral("Инструменты"), QStringLiteral("Фильтры"), QStringLiteral("Риск")}));
    EXPECT_EQ(Dialog->edtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Dialog->edtMsg->text(), QStringLiteral("Test."));
    // Being the default, BitBtn1 would take Enter; the grid tests check that Enter inside a grid
    // does not press it.
    EXPECT_TRUE(Dialog->BitBtn1->isDefault());
    EXPECT_TRUE(Window->ToolBar1->actions().contains(Window->actOpt));
    auto* settingsMenu = Window->findChild<QMenu*>(QStringLiteral("mnSettings"));
    ASSERT_NE(settingsMenu, nullptr);
    EXPECT_TRUE(settingsMenu->actions().contains(Window->actOpt));
    // Each showing is on the page shown last.
    Open();
    Dialog->PageControl1->setCurrentIndex(2);
    Dialog->reject();
    Open();
    EXPECT_EQ(Dialog->PageControl1->currentIndex(), 2);
    Dialog->reject();
}

TEST_F(OptionsDialogTest, HelpButtonAndF1OpenTheManualAtTheSettingsTopic)
{
    Open();
    ASSERT_FALSE(Dialog->fmHelp->isVisible());
    QTest::mouseClick(Dialog->BitBtn3, Qt::LeftButton);
    // BitBtn3 opens the help window; the help text mentions the invalid-data message.
    EXPECT_TRUE(Dialog->fmHelp->isVisible());
    EXPECT_TRUE(Dialog->fmHelp->Text->toPlainText().contains(QStringLiteral("Введите верные данные!")));
    Dialog->fmHelp->hide();
    // F1 on the dialog opens the same help window.
    QTest::keyClick(Dialog, Qt::Key_F1);
    EXPECT_TRUE(Dialog->fmHelp->isVisible());
    Dialog->reject();
}

TEST_F(OptionsDialogTest, TheDatabasesButtonConnectsBothDatabases)
{
    Open();
    // The bridge database is not connected before the button is clicked.
    ASSERT_FALSE(Core->DatMod().conQuikData().Connected());
    QTest::mouseClick(Dialog->btnConnectToBase, Qt::LeftButton);
    EXPECT_TRUE(Core->DatMod().conOmega().Connected());
    EXPECT_TRUE(Core->DatMod().conQuikData().Connected());
    // Once both databases are connected, the start-watch action is enabled.
    EXPECT_TRUE(Window->actStartWatch->isEnabled());
    EXPECT_EQ(Dialog->btnConnectToBase->toolTip(), QStringLiteral("Подключиться к базам данных"));
    Dialog->reject();
}

TEST_F(OptionsDialogTest, SecuritiesAreAddedEditedAndDeletedThroughTheGridWithTheFootersFollowing)
{
    AddSecurity(QStringLiteral("SBER"), true, 1000.5, 10);
    AddSecurity(QStringLiteral("GAZP"), false, 500, 5);
    Connect();
    Open();
    Dialog->PageControl1->setCurrentIndex(3);
    TDataGrid* grid = Dialog->grdSecCode;
    ASSERT_EQ(grid->model()->rowCount(), 2);
    // Only SBER is traded, so the footers show 1, its 1000.5 written as "1 000,50" with a space
    // between thousands, and its part of 10.
    EXPECT_EQ(Footers(), (QStringList{QStringLiteral("1"), QStringLiteral("1 000,50"), QStringLiteral("10")}));

    // A new row: Enter goes from cell to cell; the row is stored when it is left, and only
    // with its terminal code.
    QTest::mouseClick(Dialog->navSecCode->Button(TDBNavigator::nbInsert), Qt::LeftButton);
    ASSERT_EQ(grid->model()->rowCount(), 3);
    GoTo(grid, 2, 0);
    TypeCell(grid, QStringLiteral("LKOH"));
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(2, 1));
    // Column 1 is Traded; Space toggles it and Enter moves on to the amount.
    QTest::keyClick(grid, Qt::Key_Space); // Traded
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(2, 2));
    TypeCell(grid, QStringLiteral("2000,5")); // the regional separator
    TypeCell(grid, QStringLiteral("5"));
    TypeCell(grid, QStringLiteral("0,2"));
    // Column 5 is the lot size. "1,5" is refused with a message and the cell stays empty, which is
    // why the stored row has a NULL LotSize.
    TypeCell(grid, QStringLiteral("1,5")); // a lot is a whole number
    EXPECT_EQ(Env.Messages, QStringList{QStringLiteral("Значение \"1,5\" не является целым числом")});
    Env.Messages.clear();
    EXPECT_TRUE(grid->model()->index(2, 5).data().toString().isEmpty());
    EXPECT_TRUE(Dialog->isVisible()) << "Enter in the grid does not press OK";
    EXPECT_TRUE(Env.Messages.isEmpty()) << "nothing is stored while the new row is entered";
    // Leaving the new row makes the grid try to store it. The row is refused because column 8, the
    // code, is empty, and it stays current at RecNo 2.
    QTest::mouseClick(Dialog->navSecCode->Button(TDBNavigator::nbFirst), Qt::LeftButton);
    EXPECT_EQ(Env.Messages, QStringList{kNoSecCode});
    EXPECT_EQ(RowsOf(QStringLiteral("tSecCode")), 2);
    EXPECT_EQ(grid->Table().RecNo(), 2) << "the refused row stays current";
    GoTo(grid, 2, 8);
    TypeCell(grid, QStringLiteral("LKOH"));
    QTest::mouseClick(Dialog->navSecCode->Button(TDBNavigator::nbPost), Qt::LeftButton);
    // Ticker came from column 0 and the code from column 8; Traded is set by the earlier Space.
    EXPECT_EQ(RowsOf(QStringLiteral("tSecCode"), QStringLiteral("Ticker='LKOH' AND SecCode='LKOH' AND Traded")), 1);
    // Numbers, not the typed texts.
    EXPECT_EQ(RowsOf(QStringLiteral("tSecCode"),
                     QStringLiteral("Ticker='LKOH' AND typeof(FixVol)='real' AND FixVol=2000.5 AND Slippage=0.2 "
                                    "AND LotSize IS NULL")),
              1);
    // Now there are two traded rows: 1000.5 + 2000.5 = 3001 gives "3 001,00", and 10 + 5 = 15.
    EXPECT_EQ(Footers(), (QStringList{QStringLiteral("2"), QStringLiteral("3 001,00"), QStringLiteral("15")}));

    // An existing row is stored at once.
    const int gazp = grid->Table().Locate(QStringLiteral("Ticker"), QStringLiteral("GAZP")) ? grid->Table().RecNo() : -1;
    ASSERT_GE(gazp, 0);
    GoTo(grid, gazp, 1);
    QTest::keyClick(grid, Qt::Key_Space);
    // Toggling an existing row is stored without any move or post.
    EXPECT_EQ(RowsOf(QStringLiteral("tSecCode"), QStringLiteral("Ticker='GAZP' AND Traded")), 1);
    // GAZP now counts as traded: 3001 + 500 = 3501 and 15 + 5 = 20.
    EXPECT_EQ(Footers(), (QStringList{QStringLiteral("3"), QStringLiteral("3 501,00"), QStringLiteral("20")}));

    // A deletion asks first; "no" keeps the row.
    GoTo(grid, gazp, 0);
    Answer = false;
    QTest::mouseClick(Dialog->navSecCode->Button(TDBNavigator::nbDelete), Qt::LeftButton);
    // The question names the row by its first columns (the check between them names nothing).
    EXPECT_EQ(Questions, QStringList{QStringLiteral("Удалить запись?\n\nТикер в Омеге: GAZP, Сумма: 500,00")});
    EXPECT_EQ(RowsOf(QStringLiteral("tSecCode")), 3);
    Answer = true;
    QTest::mouseClick(Dialog->navSecCode->Button(TDBNavigator::nbDelete), Qt::LeftButton);
    EXPECT_EQ(RowsOf(QStringLiteral("tSecCode"), QStringLiteral("Ticker='GAZP'")), 0);
    // With GAZP deleted, the footers fall back to 2, 3001 and 15.
    EXPECT_EQ(Footers(), (QStringList{QStringLiteral("2"), QStringLiteral("3 001,00"), QStringLiteral("15")}));

    // An existing amount is edited as the operator writes numbers.
    GoTo(grid, grid->Table().Locate(QStringLiteral("Ticker"), QStringLiteral("SBER")) ? grid->Table().RecNo() : 0, 2);
    TypeCell(grid, QStringLiteral("1200,25"));
    EXPECT_EQ(RowsOf(QStringLiteral("tSecCode"), QStringLiteral("Ticker='SBER' AND FixVol=1200.25")), 1);
    ClickOk();
    EXPECT_TRUE(Env.Errors.isEmpty()) << Env.Errors.join(QLatin1Char('|')).toStdString();
}

TEST_F(OptionsDialogTest, WithoutATradedSecurityTheFootersReadZero)
{
    AddSecurity(QStringLiteral("GAZP"), false, 500, 5);
    Connect();
    // No open dialog is needed, and an empty sum still shows two decimals.
    EXPECT_EQ(Footers(), (QStringList{QStringLiteral("0"), QStringLiteral("0,00"), QStringLiteral("0")}));
}

TEST_F(OptionsDialogTest, OkStoresANewSecurityStillBeingEnteredAndCancelDropsIt)
{
    Connect();
    Open();
    Dialog->PageControl1->setCurrentIndex(3);
    TDataGrid* grid = Dialog->grdSecCode;
    // Click triggers the navigator button without mouse input.
    Dialog->navSecCode->Click(TDBNavigator::nbInsert);
    GoTo(grid, 0, 0);
    TypeCell(grid, QStringLiteral("VTBR"));
    GoTo(grid, 0, 8);
    TypeCell(grid, QStringLiteral("VTBR"));
    // OK stores a new row that is still being entered once its code is filled.
    ClickOk();
    EXPECT_EQ(RowsOf(QStringLiteral("tSecCode"), QStringLiteral("Ticker='VTBR'")), 1);

    Open();
    Dialog->navSecCode->Click(TDBNavigator::nbInsert);
    // Row 1, because VTBR already holds row 0.
    GoTo(grid, 1, 0);
    TypeCell(grid, QStringLiteral("MGNT"));
    QTest::mouseClick(Dialog->BitBtn2, Qt::LeftButton);
    // Cancel drops the pending insert and leaves the table browsing, not inserting.
    EXPECT_EQ(grid->Table().State(), TDataSet::TState::Browse);
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(RowsOf(QStringLiteral("tSecCode")), 1);
}

TEST_F(OptionsDialogTest, TheFindWindowFindsATextInTheSecuritiesGrid)
{
    AddSecurity(QStringLiteral("SBER"), true, 1000, 10);
    AddSecurity(QStringLiteral("GAZP"), true, 500, 5);
    Connect();
    Open();
    Dialog->PageControl1->setCurrentIndex(3);
    TDataGrid* grid = Dialog->grdSecCode;
    GoTo(grid, 0, 0);
    grid->setFocus();
    // Ctrl+F from the grid opens the find window.
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Dialog->findSecCode->isVisible());
    Dialog->findSecCode->edtFind->setText(QStringLiteral("gaz"));
    // Lower-case "gaz" finds GAZP, and both the grid's cell and the table's record move to it.
    Dialog->findSecCode->FindNext();
    EXPECT_EQ(Cell(grid, grid->currentIndex().row(), 0), QStringLiteral("GAZP"));
    EXPECT_EQ(grid->Table().FieldByName(QStringLiteral("Ticker")).AsString(), QStringLiteral("GAZP"));
    Dialog->findSecCode->edtFind->setText(QStringLiteral("LKOH"));
    Dialog->findSecCode->FindNext();
    // A text that is not found gives a message naming it.
    EXPECT_EQ(Env.Messages, QStringList{QStringLiteral("Текст \"LKOH\" не найден.")});
    Dialog->reject();
}

TEST_F(OptionsDialogTest, EnterOnTheLastColumnGoesToTheNextRow)
{
    AddSecurity(QStringLiteral("SBER"), true, 1000, 10);
    AddSecurity(QStringLiteral("GAZP"), true, 500, 5);
    Connect();
    Open();
    TDataGrid* grid = Dialog->grdSecCode;
    // The last column is the last of the limits' columns (the bridge file has them).
    const int last = grid->model()->columnCount() - 1;
    GoTo(grid, 0, last - 1);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, last));
    QTest::keyClick(grid, Qt::Key_Return);
    // Enter on the last column moves to the first column of the next row, and the table record
    // follows.
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 0));
    EXPECT_EQ(grid->Table().RecNo(), 1);
    Dialog->reject();
}

struct TFilterCase {
    const char* Name;
    TDataGrid* TfmOpt::*Grid;
    TDBNavigator* TfmOpt::*Navigator;
    const char* Table;
    const char* Column;
};

class OptionsFilterTest : public OptionsDialogTest, public ::testing::WithParamInterface<TFilterCase> {};

// Run once for each filter grid on page 4; the table and column come from the case.
TEST_P(OptionsFilterTest, RowsAreAddedEditedAndDeletedAfterAQuestion)
{
    const TFilterCase& c = GetParam();
    const QString table = QString::fromLatin1(c.Table);
    const QString column = QString::fromLatin1(c.Column);
    Bases.Insert(Bases.BridgePath(), table, {{column, QStringLiteral("Первая")}});
    Connect();
    Open();
    Dialog->PageControl1->setCurrentIndex(4);
    TDataGrid* grid = Dialog->*c.Grid;
    TDBNavigator* navigator = Dialog->*c.Navigator;
    ASSERT_EQ(grid->model()->rowCount(), 1);

    navigator->Click(TDBNavigator::nbInsert);
    GoTo(grid, 1, 0);
    TypeCell(grid, QStringLiteral("Вторая"));
    EXPECT_TRUE(Dialog->isVisible()) << "Enter in the grid does not press OK";
    // A second Enter after the edit still leaves the dialog open.
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_TRUE(Dialog->isVisible());

    // The new row is stored as the operator leaves it.
    GoTo(grid, 0, 0);
    // Moving back to row 0 has stored the new row.
    EXPECT_EQ(RowsOf(table, column + QStringLiteral("='Вторая'")), 1);
    TypeCell(grid, QStringLiteral("Изменённая"));
    EXPECT_EQ(RowsOf(table, column + QStringLiteral("='Изменённая'")), 1);
    EXPECT_EQ(RowsOf(table, column + QStringLiteral("='Первая'")), 0);

    GoTo(grid, 0, 0);
    Answer = false;
    navigator->Click(TDBNavigator::nbDelete);
    EXPECT_EQ(RowsOf(table), 2);
    Answer = true;
    // Ctrl+Delete asks the same question as the navigator's delete button.
    QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
    // The question names the row by its one column.
    const QString question = QStringLiteral("Удалить запись?\n\n")
                             + grid->model()->headerData(0, Qt::Horizontal).toString() + QStringLiteral(": Изменённая");
    // The question is asked twice: once refused, once accepted.
    EXPECT_EQ(Questions, (QStringList{question, question}));
    EXPECT_EQ(RowsOf(table), 1);
    EXPECT_EQ(RowsOf(table, column + QStringLiteral("='Вторая'")), 1);
    ClickOk();
    EXPECT_TRUE(Env.Errors.isEmpty()) << Env.Errors.join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Filters, OptionsFilterTest,
                         ::testing::Values(TFilterCase{"Workspaces", &TfmOpt::grdWorkSpaces, &TfmOpt::navWorkSpaces,
                                                       "tWorkSpaces", "workspace"},
                                           TFilterCase{"Strategies", &TfmOpt::grdStrategy, &TfmOpt::navStrategy,
                                                       "tStrategy", "strategy"}),
                         [](const ::testing::TestParamInfo<TFilterCase>& info) { return std::string(info.param.Name); });

TEST_F(OptionsDialogTest, TheMailButtonsWorkWithTheFieldsAsTyped)
{
    // A local SMTP server receives what the mail buttons send.
    TSmtpTestServer server;
    const QString error = server.Start({});
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    Open();
    Dialog->PageControl1->setCurrentIndex(2);
    Type(Dialog->edtSMTP, QStringLiteral("127.0.0.1"));
    Type(Dialog->edtPort, server.PortText());
    Type(Dialog->edtUser, QStringLiteral("trader"));
    Type(Dialog->edtPassword, QStringLiteral("secret"));
    // A click toggles the box, so it is clicked only when authentication is off.
    if (!Dialog->chAuten->isChecked())
        QTest::mouseClick(Dialog->chAuten, Qt::LeftButton, Qt::NoModifier, QPoint(4, Dialog->chAuten->height() / 2));
    Type(Dialog->edtFromAddress, QStringLiteral("robot@zovrant.test"));
    Type(Dialog->edtEmail1, QStringLiteral("trader@zovrant.test"));
    Type(Dialog->edtEmail2, QStringLiteral("sms@zovrant.test"));
    Type(Dialog->edtMsg, QStringLiteral("Проверка почты."));

    // Button2 connects with the typed fields; the server sees exactly one AUTH.
    QTest::mouseClick(Dialog->Button2, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return Core->Mailer().Connected(); }));
    EXPECT_TRUE(WaitUntil([&] { return server.EventsStartingWith(QStringLiteral("AUTH")).size() == 1; }));
    // Button3 disconnects.
    QTest::mouseClick(Dialog->Button3, Qt::LeftButton);
    EXPECT_FALSE(Core->Mailer().Connected());

    // Button4 sends the test message with edtMsg's text to the typed addresses.
    QTest::mouseClick(Dialog->Button4, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return server.Messages().size() == 1; }));
    const TReceivedMail mail = server.Messages().first();
    EXPECT_TRUE(mail.Field("body").contains(QStringLiteral("Проверка почты."))) << mail.Field("body").toStdString();
    EXPECT_TRUE(mail.Recipients().contains(QStringLiteral("trader@zovrant.test")));
    // The buttons use the typed values without OK, so the file stays as it began.
    EXPECT_EQ(ReadWholeFile(IniPath()), kFirstFile) << "the test saves nothing";
    Dialog->reject();
}

} // namespace
