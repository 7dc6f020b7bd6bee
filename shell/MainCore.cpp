#include "shell/MainCore.h"

#include "base/Error.h"
#include "base/FreeMemory.h"
#include "intake/IntakeEvents.h"
#include "trade/StatusWords.h"

#include <QMetaMethod>
#include <algorithm>
#include <limits>

// What the parts report, as the core hears it: the mailer takes the announcements, the
// status is shown again when a connection, a transaction or the link changed, and the
// other facts go on to the views as the core's signals.
class TMainCore::TPartsListener final : public TIntakeEvents {
public:
    explicit TPartsListener(TMainCore& core) : FCore(core) {}

    void ConnectionsChanged() override { FCore.StatusMayHaveChanged(); }
    void SecuritiesChanged() override { emit FCore.SecuritiesChanged(); }
    void Announce(const QString& text) override { FCore.FMailer.SendMail(text); }
    void TransactionsChanged() override { FCore.StatusMayHaveChanged(); }
    void TransactionBooked(const TOrderNumberRow& row, bool withdrawal) override
    {
        if (withdrawal)
            FCore.FStragglers.WithdrawalSent(row.IdOrder, row.Filled, row.Code);
        else
            FCore.FStragglers.Sent(row.IdOrder, row.Filled, row.Code, row.TransId,
                                   row.SeenMs.value_or(FCore.FHops.NowMs()));
    }
    void LinkChanged() override { FCore.StatusMayHaveChanged(); }
    void OrderRefused(const QString& text) override { FCore.RaiseAlarm(TAlarmKind::Refusal, text); }
    void OperatorAlarmed(const QString& text) override { FCore.RaiseAlarm(TAlarmKind::Fault, text); }
    void BasesConnected() override { FCore.BasesConnected(); }
    void WatchingChanged(bool watching) override { FCore.WatchingSwitched(watching); }
    void WatchCycleStarted() override { emit FCore.WatchCycleStarted(); }
    void PortfolioChanged() override { emit FCore.PortfolioChanged(); }

private:
    TMainCore& FCore;
};

TMainCore::TMainCore(TEnvironment& environment, TOperationLog& log, const QString& programFolder)
    : FEnvironment(environment)
    , FLog(log)
    , FParts(std::make_unique<TPartsListener>(*this))
    , FDatMod(environment, *FParts)
    , FHolder(FSettings, FDatMod.conQuikData(), environment, log)
    , FMailer(FSettings, log, environment)
    , FLinkMonitor(FSettings, log, *FParts)
    , FTradeLookup(FDatMod)
    , FBuilder(FSettings, environment, log, FTradeLookup)
    , FWriter(FSettings, environment, log)
    , FHops(environment)
    , FTransactionBookings(FDatMod)
    , FSender(FSettings, FWriter, FTransactionBookings, log, *FParts)
    , FResultBookings(FDatMod)
    , FResultReader(FSettings, log, FResultBookings, *FParts)
    , FFilters(FDatMod, FSettings, environment)
    , FDispatcher(FSettings, FDatMod, FBuilder, FSender, FWriter, log, environment)
    , FWithdrawals(FSettings, FDatMod, FDispatcher, log, *FParts, environment)
    , FIntake(FDatMod, FFilters, FDispatcher, FWithdrawals, log, environment)
    , FWatch(FSettings, FDatMod, log, FIntake, FWriter, FResultReader, FLinkMonitor, FHolder, *FParts, environment)
    , FManualOrders(FSettings, FHolder, FDatMod, FDispatcher, log, environment)
    , FKillSwitch(FSettings, FDatMod, FSender, FWriter, FWatch, FWithdrawals, log, *FParts, environment)
    , FStragglers(FSettings, log, *FParts, environment)
    , FtimUpdateTable([this] {
        RunTickGuarded([this] { FWatch.timTable(); });
        RunTickGuarded([this] { FWithdrawals.CheckOverdue(); });
        CheckSignals();
    })
    , FtimInfoLog([this] { RunTickGuarded([this] { FLinkMonitor.timInfoLogTimer(); }); })
    , FtimAlertsCheck([this] { RunTickGuarded([this] { FWatch.timAlertsCheck(); }); })
    , FtimFreeMemory([] { GiveBackFreeMemory(); })
{
    // A long result pass goes on from the event loop, inside the same guard as a tick.
    FResultReader.Guard = [this](const std::function<void()>& work) { RunTickGuarded(work); };
    // A withdrawal held for the terminal's answer goes out once the answer is booked.
    FResultReader.Booked = [this](const TResultLine& result, const TTransactionRow& row) {
        FWithdrawals.ResultBooked(result, row);
        FStragglers.Answered(result.TransId, result.Status);
        if (FinalStatus(result.Status))
            FHops.Finished(result.TransId); // its times are stored: counted, then forgotten
        if (FinalStatus(result.Status) && result.Status != TroStatusDone)
            RaiseAlarm(TAlarmKind::Refusal, RejectionAlarmText(result, row));
    };
    // Each transaction's hop times: the time its alert row was read goes with its report
    // row, the others with its result bookings.
    FSender.SetHopRecorder(&FHops);
    FResultBookings.SetHopRecorder(&FHops);
    FWriter.LineLeftQueue = [this](qint32 transId, TTransWriter::TLineFate fate) {
        switch (fate) {
        case TTransWriter::TLineFate::Written:
            FHops.Written(transId);
            break;
        case TTransWriter::TLineFate::TakenBack:
            FHops.Forget(transId);
            FStragglers.TakenBack(transId);
            break;
        case TTransWriter::TLineFate::Dropped:
            FHops.Forget(transId);
            FStragglers.Dropped(transId);
            break;
        }
    };
    FDispatcher.SetKillSwitch(&FKillSwitch);
    FWithdrawals.Guard = [this](const std::function<void()>& work) { RunTickGuarded(work); };
    // A commit to the alert file runs the early watch cycle at once, not at the next look.
    FWatch.AlertsWake().Woken = [this] { RunTickGuarded([this] { FWatch.timAlertsCheck(); }); };
    // No line goes into an import file another running program holds.
    FWriter.BeforeAppend = [this](const QString& path) { FHolder.HoldImportFileForWriting(path); };
    // Lines the pace keeps back go out on the drain timer; the status bar shows how many wait.
    FWriter.QueueChanged = [this] {
        StatusMayHaveChanged();
        ArmDrain();
    };
    FtimDrain.setSingleShot(true);
    FtimDrain.setTimerType(Qt::PreciseTimer);
    connect(&FtimDrain, &QTimer::timeout, this, [this] { DrainTick(); });
    FSettings.ProgramFolder = programFolder;
    FtimUpdateTable.SetPeriod(1000);
    FtimInfoLog.SetPeriod(60000);
    LoadSettingsReported();
    // The log file is rotated by the settings in force at each save; a file already over
    // its bound is put aside now.
    FLog.Rotation = [this] { return TLogRotation{FSettings.MaxMB, FSettings.KeepDays}; };
    RunGuarded([this] { FLog.RotateAtStart(); });
    FtimInfoLog.SetEnabled(true);
    FtimFreeMemory.SetPeriod(60000);
    FtimFreeMemory.SetEnabled(true);
    FtimAlertsCheck.SetPeriod(AlertsCheckPeriodMs);
    FStatusRefresh.setSingleShot(true);
    FStatusRefresh.setInterval(0);
    connect(&FStatusRefresh, &QTimer::timeout, this, [this] {
        RunGuarded([this] {
            CheckStandingAlarms();
            UpdateStatusBar();
        });
    });
}

TMainCore::~TMainCore()
{
    // The latency of the period so far, at exit.
    try {
        if (const std::optional<QString> line = FHops.ExitLine(FSettings.LatencyMinutes)) {
            FLog.AddToLog(*line);
            FLog.SaveLogQuietly();
        }
    } catch (...) {
    }
    // The log outlives the core and its settings.
    FLog.Rotation = [] { return TLogRotation{}; };
}

void TMainCore::CheckSignals()
{
    RunGuarded([this] { FStragglers.CheckOverdue(); });
    RunGuarded([this] {
        if (const std::optional<QString> line = FHops.PeriodLine(FSettings.LatencyMinutes)) {
            FLog.AddToLog(*line);
            FLog.SaveLog();
        }
    });
}

void TMainCore::SetAlertsCheckPeriod(int milliseconds)
{
    FtimAlertsCheck.SetPeriod(milliseconds);
}

void TMainCore::actKillSwitchExecute()
{
    RunGuarded([this] { FKillSwitch.actKillSwitchExecute(); });
    emit CommandsChanged();
    UpdateStatusBar();
}

void TMainCore::actResumeTradingExecute()
{
    RunGuarded([this] { FKillSwitch.actResumeTradingExecute(); });
    emit CommandsChanged();
}

void TMainCore::LoadSettingsReported()
{
    RunGuarded([this] {
        try {
            FSettings.LoadSettings();
        } catch (const TError& error) {
            // A value that does not read is told in the log as well as in the box.
            FLog.AddToLog(error.Text());
            throw;
        }
        FtimUpdateTable.SetPeriod(FSettings.UpdateTablePeriod());
        FtimInfoLog.SetPeriod(FSettings.InfoLogPeriod());
    });
    // A session time that is no time would fail every order: said now, in the log and
    // the error box, and watching refuses to start until it is mended.
    RunGuarded([this] {
        try {
            FSettings.CheckSessionTimes();
        } catch (const TError& error) {
            FLog.AddToLog(error.Text());
            throw;
        }
    });
}

namespace {

bool Editing(const TTable& table)
{
    return table.State() == TDataSet::TState::Edit || table.State() == TDataSet::TState::Insert;
}

} // namespace

void TMainCore::OptionsConfirmed()
{
    for (TTable* table : {&FDatMod.tSecCode(), &FDatMod.tWorkSpaces(), &FDatMod.tStrategy()}) {
        if (Editing(*table))
            RunGuarded([table] { table->Post(); });
    }
    RunGuarded([this] { FSettings.SaveSettings(); });
    UpdateStatusBar();
    RunGuarded([this] {
        FtimUpdateTable.SetPeriod(FSettings.UpdateTablePeriod());
        FtimInfoLog.SetPeriod(FSettings.InfoLogPeriod());
    });
}

void TMainCore::OptionsCancelled()
{
    for (TTable* table : {&FDatMod.tSecCode(), &FDatMod.tWorkSpaces(), &FDatMod.tStrategy()}) {
        if (Editing(*table))
            RunGuarded([table] { table->Cancel(); });
    }
    LoadSettingsReported();
    UpdateStatusBar();
}

void TMainCore::DrainTick()
{
    // A write that fails leaves the timer still: the lines stay queued, and the next
    // write that succeeds (the watch cycle's, a dispatch's) arms it again.
    RunGuarded([this] { FWriter.WriteTransFile(); });
}

void TMainCore::ArmDrain()
{
    const qint64 wait = FWriter.DrainWaitMs();
    if (wait < 0) {
        FtimDrain.stop();
        return;
    }
    FtimDrain.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
}

bool TMainCore::QueryExit()
{
    if (!FWatch.Watching())
        return true;
    if (!FEnvironment.Confirm(ExitWhileWatchingQuestion()))
        return false;
    RunGuarded([this] {
        FLog.AddToLog(QStringLiteral("Выход из программы по команде оператора во время загрузки ордеров."));
        FWatch.actStopWatchExecute();
    });
    return true;
}

TStatusTexts TMainCore::StatusBarTexts() const
{
    auto state = [](bool open) { return open ? QStringLiteral("OK") : QStringLiteral("Нет"); };
    TStatusTexts texts;
    texts.Omega = QStringLiteral("Подключение к Omega: ") + state(FDatMod.conOmega().Connected());
    texts.Quik = QStringLiteral("Подключение к Quik: ") + state(FDatMod.conQuikData().Connected());
    texts.ServerLink = QStringLiteral("Связь Quik с сервером: ") + FLinkMonitor.ServerStateText();
    texts.Transactions = QStringLiteral("Отправлено транзакций: %1/%2/%3")
                             .arg(FWriter.TransMadeCount())
                             .arg(FResultReader.TransSentCount())
                             .arg(FResultReader.TransDoneCount());
    if (FWriter.QueuedCount() > 0)
        texts.Queue = QStringLiteral("В очереди: %1").arg(FWriter.QueuedCount());
    if (FSettings.rgpSingleMulti == 0)
        texts.Mode = QStringLiteral("SINGLE");
    else if (FSettings.rgpSingleMulti == 1)
        texts.Mode = QStringLiteral("MULTI");
    return texts;
}

void TMainCore::UpdateStatusBar()
{
    // The texts are made only for a view that shows them.
    if (isSignalConnected(QMetaMethod::fromSignal(&TMainCore::StatusChanged)))
        emit StatusChanged(StatusBarTexts());
}

std::optional<TPortfolioTotals> TMainCore::PortfolioTotals()
{
    return ReadPortfolioTotals(FDatMod);
}

std::optional<TSecurityTotals> TMainCore::SecurityTotals()
{
    return ReadSecurityTotals(FDatMod);
}

void TMainCore::StatusMayHaveChanged()
{
    if (!FStatusRefresh.isActive())
        FStatusRefresh.start();
}

void TMainCore::RunTickGuarded(const std::function<void()>& work)
{
    Guarded(FEnvironment, [&] {
        try {
            work();
        } catch (const std::exception& error) {
            RaiseAlarm(TAlarmKind::Fault, ErrorText(error));
            throw;
        }
    });
}

void TMainCore::RaiseAlarm(TAlarmKind kind, const QString& text)
{
    const TAlarms::TRaised raised = FAlarms.Raise(kind, text);
    if (raised == TAlarms::TRaised::Unchanged)
        return;
    if (raised == TAlarms::TRaised::New) {
        if (FEnvironment.Beep)
            FEnvironment.Beep();
        emit AlarmRaised(text);
    }
    emit AlarmsChanged();
}

void TMainCore::ClearAlarm(TAlarmKind kind)
{
    if (FAlarms.Clear(kind))
        emit AlarmsChanged();
}

void TMainCore::AcknowledgeAlarms()
{
    if (FAlarms.Acknowledge())
        emit AlarmsChanged();
}

void TMainCore::CheckStandingAlarms()
{
    const quint8 link = FLinkMonitor.QuikServerState();
    if (!FSettings.chQuikConnect || link == TLinkMonitor::StateEstablished)
        ClearAlarm(TAlarmKind::LinkLost); // back, or no longer watched
    else if (link == TLinkMonitor::StateLost)
        RaiseAlarm(TAlarmKind::LinkLost, LinkLostAlarmText());
    // Nothing known of the link yet: an alarm stands as it is.
    if (!FBasesWereConnected)
        return;
    QStringList lost;
    if (!FDatMod.conOmega().Connected())
        lost << QStringLiteral("Omega");
    if (!FDatMod.conQuikData().Connected())
        lost << QStringLiteral("Quik");
    if (lost.isEmpty())
        ClearAlarm(TAlarmKind::BaseLost);
    else
        RaiseAlarm(TAlarmKind::BaseLost, QStringLiteral("Нет подключения к базе данных %1").arg(lost.join(QStringLiteral(", "))));
}

QString TMainCore::LinkLostAlarmText()
{
    return QStringLiteral("Нет связи Quik с сервером: новые ордера по-прежнему пишутся в файл импорта и уйдут на "
                          "сервер, когда связь восстановится");
}

QString TMainCore::RejectionAlarmText(const TResultLine& result, const TTransactionRow& row)
{
    QString text = QStringLiteral("Транзакция номер %1 по счету %2 %3")
                       .arg(result.TransId)
                       .arg(row.Code, StatusWord(std::optional<int>(result.Status)));
    if (!result.Description.trimmed().isEmpty())
        text += QStringLiteral(": ") + result.Description.trimmed();
    return text;
}

void TMainCore::BasesConnected()
{
    FBasesWereConnected = true;
    FtimUpdateTable.SetEnabled(true);
    FtimAlertsCheck.SetEnabled(true);
    if (!FStopWatchEnabled)
        FStartWatchEnabled = true;
    emit CommandsChanged();
}

void TMainCore::WatchingSwitched(bool watching)
{
    FStartWatchEnabled = !watching;
    FStopWatchEnabled = watching;
    emit WatchingChanged(watching);
    emit CommandsChanged();
}
