/*
 * Supplies a TelemetrySession with services that record calls and keep callbacks instead of
 * acting. A test sets the clock, calls into the session, then plays the outside world by running a
 * stored completion, timer or notice callback.
 */
#pragma once

#include "app/install/TelemetrySession.h"

#include <QDateTime>
#include <QList>
#include <QUuid>
#include <gtest/gtest.h>
#include <optional>

namespace kivano::test {

// Everything the session reaches outside itself, under the test's hand.
struct FakeTelemetryWorld {
    QDateTime now = QDateTime::fromString("2025-03-07T10:00:00Z", Qt::ISODate);
    struct Send {
        QByteArray body;
        QUrl url;
        std::function<void(bool)> completion;
    };
    QList<Send> sends;
    int cancels = 0;
    std::optional<double> timerDelay; // set while the timer runs
    double timerInterval = 0;
    std::function<void()> fire;
    int noticeSchedules = 0;
    int noticeCancels = 0;
    std::function<void()> appeared;
    std::function<void(TelemetryNoticeAnswer)> answered;
    QList<bool> checkboxSets;
    int settingsChanges = 0;
    int ids = 0;

    // The closures hold this object's address, so it must stay in place and outlive whatever uses
    // them.
    TelemetrySession::Services services()
    {
        TelemetrySession::Services s;
        s.now = [this] { return now; };
        s.loginItem = [] { return TelemetryLoginItem::on; };
        // Ids count up and are predictable: the first is 00000000-0000-4000-8000-000000000001.
        s.makeUUID = [this] { return QUuid(QString("00000000-0000-4000-8000-%1").arg(++ids, 12, 10, QChar('0'))); };
        s.calendar = {QTimeZone::utc()};
        s.send = [this](const QByteArray& body, const QUrl& url, std::function<void(bool)> done) {
            sends.append({body, url, std::move(done)});
        };
        // Counts the call and leaves `sends` alone, so a test can still run the completion of a
        // cancelled send.
        s.cancelSend = [this] { ++cancels; };
        s.startTimer = [this](double delay, double interval, std::function<void()> f) {
            timerDelay = delay;
            timerInterval = interval;
            fire = std::move(f);
        };
        // `fire` keeps its old callback after a stop; timerDelay alone tells whether the timer
        // runs.
        s.stopTimer = [this] { timerDelay.reset(); };
        s.scheduleNotice = [this](TelemetryMode, std::function<void()> a, std::function<void(TelemetryNoticeAnswer)> b) {
            ++noticeSchedules;
            appeared = std::move(a);
            answered = std::move(b);
        };
        s.cancelNotice = [this] { ++noticeCancels; };
        s.setFirstRunCheckbox = [this](bool on) { checkboxSets.append(on); };
        s.settingsChanged = [this] { ++settingsChanges; };
        return s;
    }
    void advance(int seconds) { now = now.addSecs(seconds); }
    // A timer fire, as the one-minute timer would give it.
    void tick()
    {
        // A failed assertion returns here, so a stopped timer's callback is not run. The clock
        // does not move by itself: call advance() first when time should have passed.
        ASSERT_TRUE(timerDelay.has_value());
        fire();
    }
};

} // namespace kivano::test
