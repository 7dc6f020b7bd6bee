/*
 * An options dialog that ties each text field, check box and radio group to one member of the
 * core's settings through tables of member pointers. BindSettings fills those tables, ShowSettings
 * copies the settings into the fields, and FollowEdits writes each operator change straight back
 * into the settings. On "OK", BitBtn1Click checks the number fields and then the time fields. A
 * failure reopens the dialog through done(Retry); a pass stores every field and calls the core's
 * OptionsConfirmed. Any other close calls OptionsCancelled and fills the fields again from the
 * settings.
 */
#include "shell/ui/OptionsDialog.h"

#include "data/SessionTime.h"
#include "data/SettingsRules.h"
#include "shell/MainCore.h"
#include "shell/ui/DataGrid.h"
#include "shell/ui/GridNumbers.h"
#include "shell/ui/GridFooter.h"
#include "shell/ui/GridModel.h"
#include "shell/ui/HelpWindow.h"
#include "shell/ui/RadioGroup.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// A short alias for the many string literals in this file; it is undefined at the end of the file.
#define S QStringLiteral

// A session time as the masked field shows it: two digits each.
QString TimeFieldText(const QString& stored)
{
    // SessionTime throws on text it cannot read, and the stored text is then shown unchanged, so
    // the operator still sees what the file held.
    try {
        return SessionTime(stored).toString(S("HH:mm:ss"));
    } catch (const std::exception&) {
        return stored;
    }
}

} // namespace

TfmOpt::TfmOpt(TMainCore& core, QAction* connectAction, QWidget* parent) : QDialog(parent), FCore(core)
{
    setObjectName(S("fmOpt"));
    setWindowTitle(S("Настройки"));
    setWindowModality(Qt::ApplicationModal);
    // Closing it never ends the program, even when the main window is in the tray.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The page builders create the fields that BindSettings points at, so they must run before it.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(S("PageControl1"));
    PageControl1->addTab(CreatePositionsPage(), S("Позиции"));
    PageControl1->addTab(CreateQuikPage(connectAction), S("Quik"));
    PageControl1->addTab(CreateMailPage(), S("Сообщения"));
    PageControl1->addTab(CreateSecuritiesPage(), S("Инструменты"));
    PageControl1->addTab(CreateFiltersPage(), S("Фильтры"));
    PageControl1->addTab(CreateRiskPage(), S("Риск"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(PageControl1, 1);
    CreateButtonBar();
    setFixedSize(708, 493);
    // The tables must exist before the fields are filled, and the fields are filled before their
    // signals are followed. Otherwise setChecked in ShowSettings would already write back through
    // the toggled handlers.
    BindSettings();
    ShowSettings();
    FollowEdits();
    // Each change of the securities refills the totals in the securities grid's footer.
    connect(&FCore, &TMainCore::SecuritiesChanged, this, &TfmOpt::UpdateSumList);
}

void TfmOpt::BindSettings()
{
    const TRegional& regional = FCore.Environment().Regional;
    auto decimal = [&regional](const QString& value) { return IsDecimal(value, regional); };
    // Adds a text binding: a reader, a writer that stores the text as typed, an optional check,
    // and the group that "OK" checks it under. With the default group None, "OK" never checks the
    // field.
    auto text = [this](QLineEdit* field, QString TSettings::*setting, TCheck valid = {},
                       TCheckGroup group = TCheckGroup::None) {
        FTexts.append({field, [setting](const TSettings& settings) { return settings.*setting; },
                       [setting](TSettings& settings, const QString& value) { settings.*setting = value; },
                       std::move(valid), group});
    };
    // A number field keeps its text as entered but falls in the Numbers group, so "OK" checks it.
    auto number = [&text](QLineEdit* field, QString TSettings::*setting, TCheck valid) {
        text(field, setting, std::move(valid), TCheckGroup::Numbers);
    };
    // The masked field shows a session time with two digits each.
    auto time = [this](QLineEdit* field, QString TSettings::*setting) {
        FTexts.append({field, [setting](const TSettings& settings) { return TimeFieldText(settings.*setting); },
                       [setting](TSettings& settings, const QString& value) { settings.*setting = value; },
                       IsSessionTime, TCheckGroup::Times});
    };
    // A whole number of 0 or more in a text field.
    auto count = [this](QLineEdit* field, int TSettings::*setting) {
        // Stored as an int; trimmed().toInt() gives 0 for text it cannot convert, which is why
        // IsCount guards the live writes and "OK".
        FTexts.append({field, [setting](const TSettings& settings) { return QString::number(settings.*setting); },
                       [setting](TSettings& settings, const QString& value) {
                           settings.*setting = value.trimmed().toInt();
                       },
                       IsCount, TCheckGroup::Numbers});
    };
    // Check boxes and radio groups carry no check: their value is always one the setting can hold.
    auto flag = [this](QCheckBox* field, bool TSettings::*setting) { FFlags.append({field, setting}); };
    auto choice = [this](TRadioGroup* field, int TSettings::*setting) { FChoices.append({field, setting}); };

    // In the order of the settings file, but for the port: "OK" checks the fields of a
    // group in the order of this table, and it checks the port before the periods.
    choice(rgpPositionSize, &TSettings::rgpPositionSize);
    number(edtFixVol, &TSettings::edtFixVol, decimal);
    number(edtPart, &TSettings::edtPart, decimal);
    choice(rgpFilled, &TSettings::rgpFilled);
    time(edtTime1, &TSettings::edtTime1);
    time(edtTime2, &TSettings::edtTime2);
    flag(chExitQty, &TSettings::chExitQty);
    choice(rgpSingleMulti, &TSettings::rgpSingleMulti);
    text(edtTRI, &TSettings::edtTRI);
    text(edtTRO, &TSettings::edtTRO);
    text(edtInfoLog, &TSettings::edtInfoLog);
    text(edtAccountMicex, &TSettings::edtAccountMicex);
    text(edtAccountFORTS, &TSettings::edtAccountFORTS);
    number(edtPort, &TSettings::edtPort, IsPort);
    number(edtIntTable, &TSettings::edtIntTable, IsPeriod);
    number(edtQuikConnectTimeOut, &TSettings::edtQuikConnectTimeOut, IsPeriod);
    text(edtCode, &TSettings::edtCode);
    text(edtAlerts, &TSettings::edtAlerts);
    text(edtQuikData, &TSettings::edtQuikData);
    flag(chConnect, &TSettings::chConnect);
    flag(chQuikConnect, &TSettings::chQuikConnect);
    text(edtSMTP, &TSettings::edtSMTP);
    text(edtUser, &TSettings::edtUser);
    text(edtPassword, &TSettings::edtPassword);
    flag(chAuten, &TSettings::chAuten);
    text(edtFromName, &TSettings::edtFromName);
    text(edtFromAddress, &TSettings::edtFromAddress);
    text(edtEmail1, &TSettings::edtEmail1);
    text(edtEmail2, &TSettings::edtEmail2);
    flag(chSendTrans_Id, &TSettings::chSendTrans_Id);
    flag(chSendTrans_done, &TSettings::chSendTrans_done);
    flag(chSendQuikConnect, &TSettings::chSendQuikConnect);
    // The count fields at the end belong to the Numbers group, so "OK" checks them after the port
    // and the periods.
    count(edtDuplicateMs, &TSettings::DuplicateMs);
    count(edtMaxLinesPerOrder, &TSettings::MaxLinesPerOrder);
    count(edtTxPerSecond, &TSettings::TxPerSecond);
    count(edtTxBurst, &TSettings::TxBurst);
    count(edtStragglerSeconds, &TSettings::StragglerSeconds);
    count(edtLatencyMinutes, &TSettings::LatencyMinutes);
}

void TfmOpt::ShowSettings()
{
    const TSettings& settings = FCore.Settings();
    // Each binding's reader formats its value; times pass through TimeFieldText.
    for (const TTextBinding& text : FTexts)
        text.Field->setText(text.Read(settings));
    for (const auto& [field, setting] : FFlags)
        field->setChecked(settings.*setting);
    for (const auto& [field, setting] : FChoices)
        field->SetItemIndex(settings.*setting);
}

void TfmOpt::FollowEdits()
{
    TSettings& settings = FCore.Settings();
    for (const TTextBinding& text : FTexts) {
        // textEdited fires only on the operator's typing, not on the setText in ShowSettings, so
        // refilling the fields writes nothing back. The binding is captured by value, so the
        // handler does not depend on the table staying put.
        connect(text.Field, &QLineEdit::textEdited, this, [&settings, text] {
            // A value that would not convert stays in the field until it is corrected.
            if (!text.Valid || text.Valid(text.Field->text()))
                text.Write(settings, text.Field->text());
        });
    }
    for (const auto& flag : FFlags) {
        auto setting = flag.second;
        // toggled also fires on setChecked, so a later ShowSettings writes each flag's own value
        // back to it.
        connect(flag.first, &QCheckBox::toggled, this, [&settings, setting](bool checked) { settings.*setting = checked; });
    }
    for (const auto& choice : FChoices) {
        auto setting = choice.second;
        connect(choice.first, &TRadioGroup::ItemIndexChanged, this,
                [&settings, setting](int index) { settings.*setting = index; });
    }
}

void TfmOpt::StoreFields()
{
    TSettings& settings = FCore.Settings();
    // Every field is written without a check; this runs only after BitBtn1Click found no invalid
    // number or time.
    for (const TTextBinding& text : FTexts)
        text.Write(settings, text.Field->text());
    for (const auto& [field, setting] : FFlags)
        settings.*setting = field->isChecked();
    for (const auto& [field, setting] : FChoices)
        settings.*setting = field->ItemIndex();
}

void TfmOpt::Execute()
{
    // A second call while the dialog is open does not overwrite what the operator is typing.
    if (isVisible())
        return;
    ShowSettings();
    ShowModal();
}

void TfmOpt::ShowModal()
{
    // show() returns at once; the application modality set in the constructor keeps the other
    // windows blocked.
    show();
    raise();
    activateWindow();
}

bool TfmOpt::Refuse(QLineEdit* field, const QString& message)
{
    FCore.Environment().ShowMessage(message);
    FocusField(field);
    FFocusAfterRetry = field;
    // Always true, so a caller can return the refusal as its "found invalid" result.
    return true;
}

bool TfmOpt::RefuseFirstInvalid(TCheckGroup group, const QString& message)
{
    for (const TTextBinding& text : FTexts) {
        // Only the Numbers and Times groups are passed here, and every binding in them has a
        // check, so Valid is set whenever it is called.
        if (text.Group == group && !text.Valid(text.Field->text()))
            return Refuse(text.Field, message);
    }
    return false;
}

void TfmOpt::BitBtn1Click()
{
    FFocusAfterRetry = nullptr;
    const bool badNumber = RefuseFirstInvalid(TCheckGroup::Numbers, S("Введите верные данные!"));
    // The times are checked also after a bad number.
    const bool badTimes = RefuseFirstInvalid(TCheckGroup::Times, S("Введено неверное время!"));
    // With a bad number and a bad time, both messages appear, and the focus ends on the time field
    // because the second refusal overwrites FFocusAfterRetry.
    if (badNumber || badTimes) {
        done(Retry);
        return;
    }
    // Every field passed: the settings take exactly what the dialog shows.
    StoreFields();
    done(QDialog::Accepted);
}

void TfmOpt::FocusField(QWidget* field)
{
    for (int i = 0; i < PageControl1->count(); ++i) {
        // The tab holding the field is made current first; otherwise the focus would go to a
        // widget on a hidden page.
        if (PageControl1->widget(i)->isAncestorOf(field))
            PageControl1->setCurrentIndex(i);
    }
    field->setFocus(Qt::OtherFocusReason);
}

void TfmOpt::keyPressEvent(QKeyEvent* event)
{
    // F1 anywhere in the dialog: its own topic of the manual.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowHelp();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmOpt::ShowHelp()
{
    fmHelp->ShowTopic(2);
}

void TfmOpt::done(int result)
{
    // QDialog::done hides the dialog before the result is handled, so Retry must show it again.
    QDialog::done(result);
    if (result == QDialog::Accepted) {
        FCore.OptionsConfirmed();
    } else if (result == Retry) {
        // Again, with the entries as typed and the focus on the field that failed.
        ShowModal();
        if (FFocusAfterRetry)
            FocusField(FFocusAfterRetry);
    } else {
        FCore.OptionsCancelled();
        ShowSettings();
    }
}

void TfmOpt::UpdateSumList()
{
    // A failed read of the totals is reported here, as the signal must not carry an
    // exception back into the core.
    FCore.RunGuarded([this] {
        const std::optional<TSecurityTotals> totals = FCore.SecurityTotals();
        // Without totals the footer keeps what it showed.
        if (!totals)
            return;
        const TRegional& regional = FCore.Environment().Regional;
        auto show = [this](const char* field, const QString& text) {
            grdSecCodeFooter->SetText(grdSecCode->GridModel().ColumnOf(QLatin1String(field)), text);
        };
        show("Traded", QString::number(totals->Traded));
        show("FixVol", FormatNumber(totals->FixVol, 2, regional));
        // The share as a desk reads it: ten significant digits at most, no float noise.
        QString part = DecimalText(totals->Part, -1);
        // DecimalText writes a point, which is replaced by the regional separator: 0.25 with ","
        // becomes "0,25".
        part.replace(QLatin1Char('.'), regional.DecimalSeparator);
        show("Part", part);
    });
}

void TfmOpt::Button2Click()
{
    // The mail buttons run guarded like the totals, so a failure of the mailer is reported instead
    // of leaving the click handler.
    FCore.RunGuarded([this] { FCore.Mailer().MailConnect(); });
}

void TfmOpt::Button3Click()
{
    FCore.RunGuarded([this] { FCore.Mailer().MailDisconnect(); });
}

void TfmOpt::Button4Click()
{
    // Sends the text of edtMsg as a test message with the current mail settings.
    FCore.RunGuarded([this] { FCore.Mailer().SendMail(edtMsg->text()); });
}
#undef S
