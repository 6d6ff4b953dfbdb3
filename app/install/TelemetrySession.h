#pragma once

#include "core/install/TelemetryAvailability.h"
#include "core/install/TelemetryGate.h"
#include "core/install/TelemetryQueue.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace kivano {

class LoginItemPrompts;

// The owner of usage statistics for one run: records the "app_opened" and "app_running" events,
// sends a batch a minute while consent allows, and carries the answers of the notice, the
// first-run window and the settings switch into the stored consent. GUI thread only.
class TelemetrySession : public QObject {
    Q_OBJECT
public:
    struct Services {
        std::function<QDateTime()> now;
        std::function<TelemetryLoginItem()> loginItem;
        std::function<QUuid()> makeUUID;
        TelemetryCalendar calendar;
        // Posts a body; the completion runs later on the GUI thread, once.
        std::function<void(const QByteArray& body, const QUrl&, std::function<void(bool)> completion)> send;
        std::function<void()> cancelSend;
        // (Re)starts the repeating send timer: every `interval` seconds, first firing after
        // `firstDelay` seconds.
        std::function<void(double firstDelay, double interval, std::function<void()> fire)> startTimer;
        std::function<void()> stopTimer;
        std::function<void(TelemetryMode, std::function<void()> appeared,
                           std::function<void(TelemetryNoticeAnswer)> answered)>
            scheduleNotice;
        std::function<void()> cancelNotice;
        // Sets the statistics box of the first-run window when that window is open and has one.
        std::function<void(bool checked)> setFirstRunCheckbox;
        std::function<void()> settingsChanged;

        // The program's own; the first-run window is that of `prompts`.
        static Services standard(const TelemetryCommon& common, const LoginItemPrompts& prompts);
    };

    static constexpr double sendInterval = 60;

    TelemetrySession(TelemetryTarget target, std::unique_ptr<TelemetryStore> store, const TelemetryCommon& common,
                     Services services);
    ~TelemetrySession() override;

    const TelemetryTarget& target() const { return target_; }
    TelemetryStore& store() { return *store_; }
    TelemetryQueue& queue() { return queue_; }
    bool isSending() const { return sending_; }
    bool isHoldingForFirstRunWindow() const { return holding_; }

    void begin(bool isFirstRun);
    void terminate();
    void turnOff();
    // The settings switch.
    void setSending(bool on);

    // The first-run window's side of the consent (its checkbox carries the choice).
    bool firstRunStatisticsPending() const { return firstRunPending_; }
    void setFirstRunChecked(bool checked) { firstRunChecked_ = checked; }
    void firstRunWindowDidAppear();
    void firstRunWindowClosed(bool statisticsChecked);

private:
    // The seconds between batches: a minute, unless a QA run asked for less.
    double interval() const;
    void startSending(double firstDelay);
    void tick();
    void flush();
    // A batch's send ended; ignored when the session was turned off since it started.
    void finished(int generation, const QList<TelemetryRecord>& batch, bool success);
    void noticeDidAppear();
    void noticeAnswered(TelemetryNoticeAnswer answer);
    // The first-run choice as the checkbox holds it; true when sending must stop.
    bool settleFirstRunChoice(bool checked);
    QString today() const;

    TelemetryTarget target_;
    std::unique_ptr<TelemetryStore> store_;
    TelemetryQueue queue_;
    Services services_;
    bool sending_ = false;
    std::optional<QList<TelemetryRecord>> inFlight_;
    int generation_ = 0;
    bool firstRunPending_ = false;
    bool holding_ = false;
    std::optional<QDateTime> firstRunVisibleAt_;
    bool firstRunChecked_ = true;
    bool firstRunOverridden_ = false;
};

} // namespace kivano
