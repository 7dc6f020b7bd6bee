#pragma once

#include "intake/IntakeEvents.h"

#include <QStringList>
#include <functional>

// Records the events a part reports, in order: "connections", "securities",
// "transactions", "link", "connected", "watching 1", "cycle", "portfolio"; announcements
// go to Announced. OnEvent runs after each
// record (a test may throw from it to see how the part copes with a failing listener).
class TRecordingEvents : public TIntakeEvents {
public:
    QStringList Calls;
    QStringList Announced;
    std::function<void(const QString& call)> OnEvent;
    // Runs after an announcement is recorded (a mailer's message loop may serve a tick).
    std::function<void(const QString& text)> OnAnnounce;

    void Announce(const QString& text) override
    {
        Announced << text;
        if (OnAnnounce)
            OnAnnounce(text);
    }
    void ConnectionsChanged() override { Record(QStringLiteral("connections")); }
    void SecuritiesChanged() override { Record(QStringLiteral("securities")); }
    void TransactionsChanged() override { Record(QStringLiteral("transactions")); }
    void LinkChanged() override { Record(QStringLiteral("link")); }
    void BasesConnected() override { Record(QStringLiteral("connected")); }
    void WatchingChanged(bool watching) override { Record(QStringLiteral("watching %1").arg(watching)); }
    void WatchCycleStarted() override { Record(QStringLiteral("cycle")); }
    void PortfolioChanged() override { Record(QStringLiteral("portfolio")); }

    int Count(const QString& call) const { return static_cast<int>(Calls.count(call)); }

private:
    void Record(const QString& call)
    {
        Calls << call;
        if (OnEvent)
            OnEvent(call);
    }
};
