/*
 * Turns consent into a running send timer and back. `begin` starts sending if consent is there, or
 * else schedules the standalone notice or waits for the first-run window. Answers go to the store,
 * and comparing `queue_.maySend()` before and after tells whether to start or stop. Each timer
 * fire records an event if one is due and sends at most one batch, whose result returns through
 * `finished`. While the first-run window is open, `holding_` keeps batches back.
 */
#include "app/install/TelemetrySession.h"

#include "app/install/FirstRunPanel.h"
#include "app/install/LoginItemPrompts.h"
#include "app/install/LoginItems.h"
#include "app/install/Telemetry.h"
#include "app/install/TelemetryNotice.h"
#include "core/install/TelemetryBody.h"
#include "platform/http/TelemetryTransport.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"

#include <QPointer>
#include <QTimer>

namespace kivano {

namespace {

// There is no default case, so a compiler can warn when a status is added; a value outside the
// list reads as off.
TelemetryLoginItem loginItemOf(LoginItemStatus status)
{
    switch (status) {
    case LoginItemStatus::enabled:
        return TelemetryLoginItem::on;
    case LoginItemStatus::requiresApproval:
        return TelemetryLoginItem::needsApproval;
    case LoginItemStatus::notRegistered:
    case LoginItemStatus::notFound:
        break;
    }
    return TelemetryLoginItem::off;
}

} // namespace

TelemetrySession::Services TelemetrySession::Services::standard(const TelemetryCommon& common,
                                                               const LoginItemPrompts& prompts)
{
    const bool english = common.locale == TelemetryLocale::en;
    // The transport and the timer are owned by the lambdas that use them, so they live as long as
    // a copy of those lambdas does.
    auto transport = std::make_shared<TelemetryTransport>(QStringLiteral("Kivano/") + common.appVersion,
                                                          english ? QStringLiteral("en") : QStringLiteral("ko"));
    auto timer = std::make_shared<QTimer>();
    timer->setTimerType(Qt::CoarseTimer);

    Services s;
    s.now = [] { return QDateTime::currentDateTimeUtc(); };
    s.loginItem = [] { return loginItemOf(LoginItems::shared().status()); };
    s.makeUUID = [] { return QUuid::createUuid(); };
    s.calendar = TelemetryDay::deviceCalendar();
    s.send = [transport](const QByteArray& body, const QUrl& url, std::function<void(bool)> completion) {
        transport->send(body, url, std::move(completion));
    };
    s.cancelSend = [transport] { transport->cancel(); };
    s.startTimer = [timer](double firstDelay, double interval, std::function<void()> fire) {
        // Drops the handler of an earlier start; otherwise one timeout would run both the old and
        // the new `fire`.
        timer->disconnect();
        timer->setInterval(int(firstDelay * 1000));
        // The first timeout switches from the first delay to the regular interval: delays of 15
        // and 60 seconds give 15000 ms once, then 60000 ms. The handler takes the raw pointer,
        // because a shared one stored in the timer's own connection would keep the timer alive for
        // good.
        QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [timer = timer.get(), interval, fire] {
            timer->setInterval(int(interval * 1000));
            fire();
        });
        timer->start();
    };
    s.stopTimer = [timer] {
        timer->stop();
        timer->disconnect();
    };
    s.scheduleNotice = [](TelemetryMode mode, std::function<void()> appeared,
                          std::function<void(TelemetryNoticeAnswer)> answered) {
        TelemetryNotice::shared().schedule(mode, std::move(appeared), std::move(answered));
    };
    s.cancelNotice = [] { TelemetryNotice::shared().cancel(); };
    // Setting the box this way runs none of its actions.
    s.setFirstRunCheckbox = [&prompts](bool checked) {
        const FirstRunPanel* panel = prompts.firstRunPanel();
        if (panel && panel->statisticsCheckbox())
            panel->statisticsCheckbox()->setChecked(checked);
    };
    s.settingsChanged = [] { NotificationCenter::defaultCenter().post(Notifications::settingsDidChange); };
    return s;
}

// `queue_` is built from `*store_` and `target_`, so both must stay declared before it in the
// class. `services_` comes after it, so `services` is still whole when the queue takes its
// calendar and UUID maker.
TelemetrySession::TelemetrySession(TelemetryTarget target, std::unique_ptr<TelemetryStore> store,
                                   const TelemetryCommon& common, Services services)
    : target_(std::move(target)), store_(std::move(store)),
      queue_(*store_, target_.config.mode, common, services.calendar, services.makeUUID), services_(std::move(services))
{
}

TelemetrySession::~TelemetrySession()
{
    if (sending_)
        services_.stopTimer();
}

double TelemetrySession::interval() const
{
    // A target with a loopback interval of 5 gives 5 seconds in place of 60, also for the first
    // delay.
    return target_.loopbackInterval ? double(*target_.loopbackInterval) : sendInterval;
}

QString TelemetrySession::today() const
{
    return TelemetryDay::string(services_.now(), services_.calendar);
}

void TelemetrySession::begin(bool isFirstRun)
{
    if (queue_.maySend()) {
        startSending(interval());
        return;
    }
    switch (TelemetryGate::noticePlacement(*store_, isFirstRun)) {
    case TelemetryNoticePlacement::none:
        return;
    case TelemetryNoticePlacement::firstRunWindow:
        // Nothing starts yet: the window's appearing and closing carry this on. The starting
        // choice follows the mode until `setFirstRunChecked` changes it.
        firstRunPending_ = true;
        firstRunChecked_ = TelemetryNoticeAnswers::statisticsCheckedByDefault(target_.config.mode);
        return;
    case TelemetryNoticePlacement::standalone: {
        // The notice belongs to the application and can outlive the session, so its callbacks
        // check that the session still exists.
        QPointer<TelemetrySession> self(this);
        services_.scheduleNotice(
            target_.config.mode,
            [self] {
                if (self)
                    self->noticeDidAppear();
            },
            [self](TelemetryNoticeAnswer answer) {
                if (self)
                    self->noticeAnswered(answer);
            });
        return;
    }
    }
}

void TelemetrySession::startSending(double firstDelay)
{
    const QDateTime now = services_.now();
    const TelemetryLoginItem loginItem = services_.loginItem();
    // Both events enter the queue before the timer starts, so they are there when the first batch
    // is taken.
    queue_.record(TelemetryEvent::appOpened(loginItem), now);
    queue_.record(TelemetryEvent::appRunning(loginItem), now);
    QPointer<TelemetrySession> self(this);
    services_.startTimer(firstDelay, interval(), [self] {
        if (self)
            self->tick();
    });
    sending_ = true;
}

void TelemetrySession::tick()
{
    // Without consent nothing is recorded either, not just nothing sent.
    if (!queue_.maySend())
        return;
    const QDateTime now = services_.now();
    if (queue_.wantsAppRunning(now))
        queue_.record(TelemetryEvent::appRunning(services_.loginItem()), now);
    flush();
}

void TelemetrySession::flush()
{
    // The next batch is not taken until `finished` has told the queue how the last one went. A
    // fire that finds a slow send still running is skipped.
    if (inFlight_ || holding_)
        return;
    QList<TelemetryRecord> batch = queue_.nextBatch(services_.now());
    if (batch.isEmpty())
        return;
    inFlight_ = batch;
    const int generation = generation_;
    QPointer<TelemetrySession> self(this);
    services_.send(TelemetryBody::batch(target_.config.projectKey, batch), target_.batchURL(),
                   [self, generation, batch](bool success) {
                       if (self)
                           self->finished(generation, batch, success);
                   });
}

void TelemetrySession::finished(int generation, const QList<TelemetryRecord>& batch, bool success)
{
    // A send started at generation 0 and overtaken by `turnOff`, which makes it 1, returns with 0
    // and is dropped. It must not clear the `inFlight_` of a newer send or report to the queue.
    if (generation != generation_)
        return;
    inFlight_.reset();
    if (success)
        queue_.sent(batch);
    else
        queue_.failed(batch);
}

void TelemetrySession::turnOff()
{
    // Raised before the cancel, so a completion the cancel may bring about is already out of date.
    ++generation_;
    services_.cancelSend();
    inFlight_.reset();
    queue_.turnOff();
    if (sending_)
        services_.stopTimer();
    sending_ = false;
}

void TelemetrySession::noticeDidAppear()
{
    // Appearing can itself change whether sending is allowed. Starting only on the change from no
    // to yes avoids recording the opening events twice.
    const bool before = queue_.maySend();
    TelemetryGate::noticeDidAppear(*store_, today());
    qCInfo(Log::app) << "telemetry: notice shown";
    if (!before && queue_.maySend())
        startSending(interval());
    services_.settingsChanged();
}

void TelemetrySession::noticeAnswered(TelemetryNoticeAnswer answer)
{
    const bool before = queue_.maySend();
    TelemetryGate::answer(answer, *store_);
    // An answer that leaves `maySend` as it was neither starts nor stops anything.
    if (before && !queue_.maySend())
        turnOff();
    else if (!before && queue_.maySend())
        startSending(interval());
    qCInfo(Log::app, "telemetry: notice answered sending=%s", Telemetry::logText(queue_.maySend()));
    services_.settingsChanged();
}

void TelemetrySession::firstRunWindowDidAppear()
{
    // Only the first appearance counts, and only when `begin` left the choice to this window.
    if (!firstRunPending_ || firstRunVisibleAt_)
        return;
    TelemetryGate::noticeDidAppear(*store_, today());
    firstRunVisibleAt_ = services_.now();
    holding_ = true;
    qCInfo(Log::app) << "telemetry: first-run window shown";
}

bool TelemetrySession::settleFirstRunChoice(bool checked)
{
    // The settings switch was used while the window was open and has the last word, so the
    // checkbox is ignored.
    if (firstRunOverridden_)
        return false;
    if (!checked) {
        TelemetryGate::turnOff(*store_);
        return true;
    }
    // In default-on mode a ticked box leaves the store as it is; only opt-in needs the yes written
    // down.
    if (target_.config.mode == TelemetryMode::optIn)
        TelemetryGate::turnOn(*store_);
    return false;
}

void TelemetrySession::firstRunWindowClosed(bool statisticsChecked)
{
    // Ignores a window that never appeared and a second close.
    if (!holding_)
        return;
    holding_ = false;
    firstRunPending_ = false;
    if (settleFirstRunChoice(statisticsChecked))
        turnOff();
    qCInfo(Log::app, "telemetry: first-run window closed sending=%s", Telemetry::logText(queue_.maySend()));
    if (queue_.maySend() && !sending_) {
        // Time spent in the window counts towards the first interval: after 45 seconds open the
        // first batch is due in 60 - 45 = 15 seconds, after 90 at once.
        const QDateTime shownAt = firstRunVisibleAt_.value_or(services_.now());
        const double waited = double(shownAt.msecsTo(services_.now())) / 1000.0;
        startSending(std::max(0.0, interval() - waited));
    }
}

void TelemetrySession::terminate()
{
    // At quit the window may not have reported a close, so the last known checkbox state stands in
    // for it.
    if (holding_ && settleFirstRunChoice(firstRunChecked_))
        queue_.turnOff();
    if (sending_)
        services_.stopTimer();
    sending_ = false;
}

void TelemetrySession::setSending(bool on)
{
    // Setting what already holds does nothing; even a waiting notice stays.
    if (on == queue_.maySend())
        return;
    services_.cancelNotice();
    if (holding_) {
        // Keeps the window's close from undoing the switch, and the box is moved to match it.
        firstRunOverridden_ = true;
        services_.setFirstRunCheckbox(on);
    }
    if (on) {
        queue_.turnOn();
        // While the window is open, consent is only stored; `firstRunWindowClosed` starts the
        // timer.
        if (!holding_)
            startSending(interval());
    } else {
        turnOff();
    }
    qCInfo(Log::app, "telemetry: %s in settings", on ? "turned on" : "turned off");
    services_.settingsChanged();
}

} // namespace kivano
