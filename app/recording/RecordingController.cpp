/*
 * Drives one recording at a time through its phases, from prepare() and beginCountdown() to
 * startRecording(), continueStart() and didStart(), then to stop(), cancel() or restart().
 * Starting and ending a recorder report back through callbacks, so each start gets its own Attempt
 * with a token, and a callback checks that its attempt still counts before it touches the
 * controller. The finishing phase holds off other actions while a recorder ends. reset() is the
 * common way back to idle, and effects on the rest of the program go mostly through environment_.
 */
#include "app/recording/RecordingController.h"

#include "app/capture/DesktopCover.h"
#include "app/install/TelemetryNotice.h"
#include "app/recording/ClickHighlighter.h"
#include "app/recording/RecordingDelivery.h"
#include "app/services/ActiveScreen.h"
#include "app/services/Settings.h"
#include "app/services/Toast.h"
#include "app/stack/StackController.h"
#include "app/store/CaptureStore.h"
#include "core/recording/RecordingRegion.h"
#include "core/shell/HotkeyAction.h"
#include "core/shell/HotkeyModifiers.h"
#include "platform/bundle/Bundle.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/log/Log.h"
#include "platform/module/MediaCalls.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/process/PerApplication.h"
#include "platform/windows/DesktopLayer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <cmath>

namespace kivano {

namespace {

const QString kWarning = QStringLiteral("exclamationmark.triangle.fill");
constexpr quint32 kEscape = 53;
constexpr quint32 kReturn = 36;
// Lets the cover and the highlighter settle before the first frame.
constexpr int kSettleMs = 80;

QString text(const char* source)
{
    return QCoreApplication::translate("RecordingController", source);
}

// Fills in only the functions left empty, so a caller can replace one and keep the defaults for
// the others. Several defaults hold `media` by reference, so it must outlive the controller.
RecordingController::Environment completed(RecordingController::Environment e, MediaCalls& media)
{
    if (!e.makeRecorder)
        e.makeRecorder = [&media](const Screen& screen, const QRectF& rect, const ScreenRecorder::Options& options,
                                  const QString& url) { return media.makeScreenRecorder(screen, rect, options, url, {}); };
    if (!e.toast)
        e.toast = Toast::show;
    if (!e.setCaptureInProgress)
        e.setCaptureInProgress = [](bool on) {
            StackController::shared().setCaptureInProgress(on);
            StackController::shared().applyVisibility();
        };
    if (!e.setActiveScreen)
        e.setActiveScreen = [](quint32 number) { ActiveScreen::shared().setNumber(number); };
    if (!e.coversDesktop)
        e.coversDesktop = [] {
            return Settings::shared().hideDesktopIconsWhileCapturing() && DesktopLayer::hasIconWindow();
        };
    if (!e.beginCover)
        e.beginCover = [](quint32 display, std::function<void()> done) {
            DesktopCover::shared().beginTemporary(display, false, std::move(done));
        };
    if (!e.endCover)
        e.endCover = [](quint32 display) { DesktopCover::shared().endTemporary(display, false); };
    if (!e.microphoneAllowed)
        e.microphoneAllowed = [&media] { return media.microphoneAvailable(); };
    if (!e.recordHotkey)
        e.recordHotkey = [] {
            const Settings& settings = Settings::shared();
            const auto preset = settings.hotkeyPreset() == HotkeyPreset::optionShift
                ? std::optional(QStringLiteral("optionShift"))
                : std::optional(QStringLiteral("standard"));
            return HotkeyActions::assignments(settings.customHotkeys(), DesktopChannel(Bundle::identifier()), preset)
                .registeredHotkey(QStringLiteral("recordScreen"));
        };
    if (!e.reserve)
        e.reserve = [](const QDateTime& start, double pointWidth, const std::optional<QString>& sourceApp,
                       RecordingFormat format) {
            return RecordingFiles::reserve(CaptureStore::shared(), start, pointWidth, sourceApp, format);
        };
    if (!e.deliver)
        e.deliver = [&media](const std::optional<ScreenRecorder::Result>& result, const RecordingFiles::Reservation& files,
                             RecordingFormat format, QSizeF pointSize, const std::optional<QString>& sourceApp) {
            RecordingDelivery::deliver(RecordingDelivery::Services::standard(CaptureStore::shared(), media), result,
                                      files, format, pointSize, sourceApp);
        };
    if (!e.now)
        e.now = [] { return QDateTime::currentDateTime(); };
    return e;
}

} // namespace

// Kept alive by the callbacks of its own start until didStart() stores it in current_. The
// recorder's callbacks hold a bare pointer to `clicks`, so once a recorder exists the highlighter
// is released only after that recorder reports its stop or cancel.
struct RecordingController::Attempt {
    quint64 token = 0;
    std::unique_ptr<ScreenRecorder> recorder;
    std::unique_ptr<ClickHighlighter> clicks;
    std::optional<quint32> coveredScreen;
    std::optional<RecordingFiles::Reservation> files;
};

RecordingController::RecordingController(Settings& settings, HotKeyCenter& hotkeys, MediaCalls& media,
                                         Environment environment)
    : settings_(settings)
    , hotkeys_(hotkeys)
    , media_(media)
    , environment_(completed(std::move(environment), media))
{
    countdownTimer_.setInterval(1000);
    connect(&countdownTimer_, &QTimer::timeout, this, &RecordingController::tick);
    clockTimer_.setInterval(250);
    connect(&clockTimer_, &QTimer::timeout, this, &RecordingController::updateClock);
}

RecordingController::~RecordingController()
{
    // The panels are held by QPointer, which deletes nothing itself.
    hidePanels();
}

RecordingController& RecordingController::shared()
{
    return PerApplication::object<RecordingController>();
}

void RecordingController::setPhase(Phase phase)
{
    if (phase == phase_)
        return;
    // Stored before anyone is told, so a listener that asks for phase() gets the new value.
    // Listeners may run inside this call, so callers set up what listeners read beforehand.
    phase_ = phase;
    NotificationCenter::defaultCenter().post(Notifications::recordingStateDidChange, this);
    emit phaseChanged(phase);
}

void RecordingController::registerKey(quint32 id, quint32 keyCode, std::function<void()> action)
{
    // The registered key can outlive the controller, so the action runs only while it still
    // exists.
    QPointer<RecordingController> self(this);
    hotkeys_.registerHotKey(id, keyCode, HotkeyModifiers(), false, [self, action] {
        if (self)
            action();
    });
}

void RecordingController::prepare(const Screen& screen, const QRectF& rect, const std::optional<QString>& sourceApp)
{
    if (phase_ != Phase::idle)
        return;
    // The size test uses the clipped region, so a large rectangle with only a sliver on the screen
    // is refused. A refusal leaves the phase and the stored region as they were.
    const QRectF region = RecordingRegion::clipped(rect, screen.size());
    if (!RecordingRegion::isLargeEnough(region)) {
        environment_.toast(text("녹화할 영역이 너무 작습니다"), kWarning, 1.6);
        return;
    }
    // Set before the phase changes, so a listener that reads rect() sees the new region.
    screen_ = screen;
    rect_ = region;
    sourceApp_ = sourceApp;
    setPhase(Phase::preparing);
    TelemetryNotice::shared().update();
    environment_.setActiveScreen(screen.displayNumber);
    environment_.setCaptureInProgress(true);
    showBorder();
    showPreparePanel();
    registerKey(kEscapeKeyId, kEscape, [this] { cancel(); });
    registerKey(kReturnKeyId, kReturn, [this] { beginCountdown(); });
}

void RecordingController::beginCountdown()
{
    if (phase_ != Phase::preparing)
        return;
    hotkeys_.unregister(kReturnKeyId);
    close(panel_);
    // Without a countdown the phase goes straight from preparing to starting, which is why
    // startRecording() accepts both preparing and countdown.
    if (!settings_.recordingCountdown()) {
        startRecording();
        return;
    }
    setPhase(Phase::countdown);
    // restart() also comes this way, after startRecording() has unregistered Escape, so the key is
    // registered again here.
    registerKey(kEscapeKeyId, kEscape, [this] { cancel(); });
    countdown_ = 3;
    countdownDigit_ = showCountdown(countdown_);
    countdownTimer_.start();
}

void RecordingController::tick()
{
    // Showing 3 at first, the digit turns to 2 after one second and 1 after two. The third tick
    // reaches 0 and starts the recording, three seconds in all.
    --countdown_;
    if (countdown_ >= 1) {
        if (countdownDigit_)
            countdownDigit_->setText(QString::number(countdown_));
        return;
    }
    countdownTimer_.stop();
    close(countdownPanel_);
    startRecording();
}

// Reads format_, so startRecording() must have set it first. It can also show a toast, so it is
// called once per attempt.
ScreenRecorder::Options RecordingController::recorderOptions()
{
    ScreenRecorder::Options options;
    // Any setting other than 60 records at 30, so 24 or 120 gives 30.
    options.fps = settings_.recordingFPS() == 60 ? 60 : 30;
    options.showsCursor = settings_.recordCursor();
    // A GIF has no sound.
    const bool mp4 = format_ == RecordingFormat::mp4;
    options.systemAudio = mp4 && settings_.recordSystemAudio();
    // The microphone is looked for only when an MP4 with microphone sound is wanted. If none is
    // found, the recording goes on without it and the toast says so.
    options.microphone = mp4 && settings_.recordMicrophone() && environment_.microphoneAllowed();
    if (mp4 && settings_.recordMicrophone() && !options.microphone)
        environment_.toast(text("마이크 권한이 없어 마이크 없이 녹화합니다"), QStringLiteral("mic.slash.fill"), 2.5);
    options.scaleToOneX = settings_.recordingScaleToOneX();
    return options;
}

void RecordingController::startRecording()
{
    if (!screen_ || (phase_ != Phase::preparing && phase_ != Phase::countdown))
        return;
    // From here on Escape does not cancel, though cancel() itself still works in every phase up to
    // paused.
    hotkeys_.unregister(kEscapeKeyId);
    setPhase(Phase::starting);
    // Fixed for the whole recording: stop() delivers in this format even if the setting changes
    // meanwhile.
    format_ = settings_.recordingFormat();
    auto attempt = std::make_shared<Attempt>();
    // The first token is 1, which leaves 0 free to mean that nothing is starting.
    attempt->token = ++nextToken_;
    startingToken_ = attempt->token;
    // Only a weak reference, for cancelStart(). The attempt is owned by the callbacks below, so
    // one that is dropped along the way goes by itself.
    starting_ = attempt;
    if (settings_.highlightClicks()) {
        attempt->clicks = std::make_unique<ClickHighlighter>();
        attempt->clicks->start(screen_->nativeGeometry, screen_->scale);
    }
    QPointer<RecordingController> self(this);
    // Both ways below end here, so the settling time is counted from the moment the cover is up,
    // or from now when there is none.
    auto go = [self, attempt] {
        QTimer::singleShot(kSettleMs, self, [self, attempt] {
            if (self)
                self->continueStart(attempt);
        });
    };
    if (environment_.coversDesktop()) {
        // Noted before the cover is asked for, so that an attempt cancelled while the cover is
        // still coming up knows which one to end.
        attempt->coveredScreen = screen_->displayNumber;
        environment_.beginCover(screen_->displayNumber, go);
        return;
    }
    go();
}

bool RecordingController::isCurrent(const Attempt& attempt) const
{
    // The phase alone is not enough. If attempt 1 is cancelled and attempt 2 begins, the phase is
    // starting again, but startingToken_ is 2, so a late callback of attempt 1 is still turned
    // away.
    return phase_ == Phase::starting && startingToken_ == attempt.token;
}

void RecordingController::continueStart(const std::shared_ptr<Attempt>& attempt)
{
    // Cancelled during the cover or the settling time. No file is reserved and no recorder exists
    // yet, so the helpers are all there is to release.
    if (!isCurrent(*attempt)) {
        releaseCaptureHelpers(*attempt);
        return;
    }
    // The reservation comes before the recorder, which needs the movie's path. From here on each
    // way out that keeps no movie must discard it.
    attempt->files = environment_.reserve(environment_.now(), rect_.width(), sourceApp_, format_);
    if (!attempt->files) {
        failStart(attempt, ScreenRecorder::RecorderError{ScreenRecorder::RecorderError::Kind::writer,
                                                         text("저장할 자리를 만들지 못했습니다")}
                               .description());
        return;
    }
    auto made = environment_.makeRecorder(*screen_, rect_, recorderOptions(), attempt->files->movie());
    if (!made) {
        failStart(attempt, made.error().description());
        return;
    }
    attempt->recorder = std::move(*made);
    QPointer<RecordingController> self(this);
    // Only this attempt's own recording stops: a late word from an earlier one changes nothing.
    attempt->recorder->onUnexpectedStop = [self, token = attempt->token](const QString&) {
        if (!self || !self->current_ || self->current_->token != token)
            return;
        self->environment_.toast(text("화면 녹화가 중단되어 여기까지 저장합니다"), kWarning, 2.5);
        self->stop();
    };
    if (ClickHighlighter* clicks = attempt->clicks.get()) {
        attempt->recorder->onPress = [clicks, &media = media_](int button, QPoint position, quint32 window) {
            // paint() subtracts this stamp from the frame's time to get a ripple's age, so both
            // must come from the same clock.
            clicks->press(button, position, window, media.streamNow());
        };
        attempt->recorder->paint = [clicks](QImage& frame, QPoint origin, qint64 now) {
            return clicks->paint(frame, origin, now);
        };
    }
    attempt->recorder->start([self, attempt](std::optional<ScreenRecorder::RecorderError> error) {
        if (self)
            self->didStart(attempt, error);
    });
}

void RecordingController::didStart(const std::shared_ptr<Attempt>& attempt,
                                   const std::optional<ScreenRecorder::RecorderError>& error)
{
    // Checked before staleness, because failStart() deals with stale attempts itself.
    if (error) {
        failStart(attempt, error->description());
        return;
    }
    if (!isCurrent(*attempt)) {
        // Cancelled while it started: only this attempt's own things are let go.
        attempt->recorder->cancel([this, attempt] {
            releaseCaptureHelpers(*attempt);
            if (attempt->files)
                attempt->files->discard();
        });
        return;
    }
    // The attempt is no longer starting but running: from now on isCurrent() is false for it, and
    // callbacks compare with current_ instead.
    startingToken_ = 0;
    current_ = attempt;
    // A restarted recording counts from zero again. The timer needs start() after emplace(), as a
    // new QElapsedTimer is not yet valid.
    elapsedBeforePause_ = 0;
    resumedAt_.emplace();
    resumedAt_->start();
    setPhase(Phase::recording);
    showRecordingPanel();
    const QSize pixels = attempt->recorder->pixelSize();
    qCInfo(Log::capture()).noquote() << QStringLiteral("recording started %1x%2 %3fps format=%4")
                                            .arg(pixels.width())
                                            .arg(pixels.height())
                                            .arg(settings_.recordingFPS() == 60 ? 60 : 30)
                                            .arg(rawValue(format_));
}

// A failure resets the controller and shows a toast only if the attempt still counts. A stale one
// is logged and cleans up its own things, so it cannot disturb a newer recording.
void RecordingController::failStart(const std::shared_ptr<Attempt>& attempt, const QString& description)
{
    qCCritical(Log::capture()).noquote() << "recording start failed:" << description;
    const bool current = isCurrent(*attempt);
    auto finish = [this, attempt, current, description] {
        releaseCaptureHelpers(*attempt);
        if (attempt->files)
            attempt->files->discard();
        // Asked a second time because the recorder's cancel may take a while, and the user can
        // cancel in between. That cancel has already reset everything and shown its own toast.
        if (current && isCurrent(*attempt)) {
            startingToken_ = 0;
            reset();
            environment_.toast(text("녹화를 시작하지 못했습니다: %1").arg(description), kWarning, 3);
        }
    };
    if (attempt->recorder)
        attempt->recorder->cancel(finish);
    else
        finish();
}

// Clears each helper once it is released, so a second call does nothing. coveredScreen is set only
// when a cover was asked for, so a display without one is left alone.
void RecordingController::releaseCaptureHelpers(Attempt& attempt)
{
    if (attempt.clicks) {
        attempt.clicks->stop();
        attempt.clicks.reset();
    }
    if (attempt.coveredScreen) {
        environment_.endCover(*attempt.coveredScreen);
        attempt.coveredScreen.reset();
    }
}

void RecordingController::keepClicksOffPanels()
{
    if (!current_ || !current_->clicks)
        return;
    // The set replaces the earlier one as a whole, so this must run again whenever the panel or
    // the border is made anew. winId() creates the native window if it does not exist yet.
    QSet<quint32> own;
    for (QWidget* window : {static_cast<QWidget*>(panel_.data()), static_cast<QWidget*>(border_.data())})
        if (window)
            own.insert(quint32(window->winId()));
    current_->clicks->setOwnWindows(own);
}

void RecordingController::togglePause()
{
    if (!current_)
        return;
    if (phase_ == Phase::recording) {
        current_->recorder->pause();
        qCInfo(Log::capture()) << "recording paused";
        // Read before the timer is dropped, since elapsed() adds the running stretch. Pausing
        // after 12.5 s stores 12.5, and 3 s after resuming elapsed() gives 15.5.
        elapsedBeforePause_ = elapsed();
        resumedAt_.reset();
        setPhase(Phase::paused);
    } else if (phase_ == Phase::paused) {
        current_->recorder->resume();
        qCInfo(Log::capture()) << "recording resumed";
        resumedAt_.emplace();
        resumedAt_->start();
        setPhase(Phase::recording);
    } else {
        return;
    }
    updateRecordingPanel();
}

double RecordingController::elapsed() const
{
    return elapsedBeforePause_ + (resumedAt_ ? resumedAt_->elapsed() / 1000.0 : 0);
}

void RecordingController::stop()
{
    if ((phase_ != Phase::recording && phase_ != Phase::paused) || !current_)
        return;
    // Copied now because reset() runs before the delivery. Once it announces idle, a new prepare()
    // could overwrite these members.
    const QSizeF pointSize = rect_.size();
    const std::optional<QString> sourceApp = sourceApp_;
    const RecordingFormat format = format_;
    stopRecorder([this, pointSize, sourceApp, format](const std::optional<ScreenRecorder::Result>& result,
                                                      Attempt& attempt) {
        environment_.deliver(result, *attempt.files, format, pointSize, sourceApp);
    });
}

void RecordingController::stopRecorder(
    std::function<void(const std::optional<ScreenRecorder::Result>&, Attempt&)> then)
{
    // Finishing comes first, so a second stop(), a cancel() or a restart() does nothing while the
    // movie is being completed.
    setPhase(Phase::finishing);
    hidePanels();
    // Taking the attempt out of current_ also makes a late onUnexpectedStop find nothing to stop.
    std::shared_ptr<Attempt> attempt = std::move(current_);
    QPointer<RecordingController> self(this);
    attempt->recorder->stop([self, attempt, then](std::optional<ScreenRecorder::Result> result) {
        if (!self)
            return;
        // The order matters: the recorder is done, so the highlighter can go, and the controller
        // is idle again before `then` handles the result. `then` still needs the attempt's files.
        self->releaseCaptureHelpers(*attempt);
        self->reset();
        then(result, *attempt);
        attempt->recorder.reset();
    });
}

void RecordingController::endForQuit(std::chrono::milliseconds budget)
{
    // Shared with the recorder's callback, which may still arrive after this function has given up
    // and returned.
    auto ended = std::make_shared<bool>(false);
    if ((phase_ == Phase::recording || phase_ == Phase::paused) && current_)
        finishForNextLaunch(ended);
    else if (phase_ != Phase::starting || !cancelStart(ended))
        return;
    const QDeadlineTimer deadline(budget);
    // The callbacks need a running event loop, so one is run in steps of 20 ms, with user input
    // left out. The deadline is checked between steps: a budget of 50 ms ends after about 60.
    while (!*ended && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!*ended)
        qCWarning(Log::capture()) << "quit: the recording was still ending after" << budget.count() << "ms";
}

void RecordingController::finishForNextLaunch(const std::shared_ptr<bool>& ended)
{
    stopRecorder([ended](const std::optional<ScreenRecorder::Result>& result, Attempt& attempt) {
        // A finished movie stays where it was written and is not delivered. Without a result there
        // is nothing to keep, so the reservation is discarded.
        if (result)
            qCInfo(Log::capture()).noquote()
                << QStringLiteral("quit: recording of %1s finished for the next launch").arg(result->duration, 0, 'f', 3);
        else
            attempt.files->discard();
        *ended = true;
    });
}

bool RecordingController::cancelStart(const std::shared_ptr<bool>& ended)
{
    const std::shared_ptr<Attempt> attempt = starting_.lock();
    // With the token at 0 and the phase idle the attempt is stale, so a continueStart() still
    // waiting on its timer only releases the helpers.
    startingToken_ = 0;
    reset();
    // Before its recorder is made, the attempt has reserved nothing.
    if (!attempt || !attempt->recorder)
        return false;
    qCInfo(Log::capture()) << "quit: cancelling the recording still starting";
    QPointer<RecordingController> self(this);
    attempt->recorder->cancel([self, attempt, ended] {
        // Done even if the controller is gone by then, so that no reserved files stay behind.
        attempt->files->discard();
        *ended = true;
        if (self)
            self->releaseCaptureHelpers(*attempt);
    });
    return true;
}

void RecordingController::cancel()
{
    switch (phase_) {
    case Phase::idle:
    // A recording being finished can no longer be cancelled: its movie is already on its way to
    // being delivered or thrown away.
    case Phase::finishing:
        return;
    case Phase::preparing:
    case Phase::countdown:
    case Phase::starting:
        // An attempt that is starting is not ended here, only made stale. It releases its own
        // cover, highlighter and files when its next callback arrives.
        startingToken_ = 0;
        reset();
        break;
    case Phase::recording:
    case Phase::paused: {
        setPhase(Phase::finishing);
        hidePanels();
        // The controller turns idle only once the recorder has let go, so no new recording can be
        // prepared before that. The toast below does not wait for it.
        throwAwayRecording([this] { reset(); });
        break;
    }
    }
    environment_.toast(text("녹화를 취소했습니다"), QStringLiteral("xmark.circle"), 1.6);
}

// Does not go through reset(), so the screen, the region, the source application and the border
// stay for the next take. The settings are read afresh, so a changed format or frame rate applies
// to it.
void RecordingController::restart()
{
    if ((phase_ != Phase::recording && phase_ != Phase::paused) || !current_)
        return;
    setPhase(Phase::finishing);
    clockTimer_.stop();
    close(panel_);
    throwAwayRecording([this] {
        // beginCountdown() accepts no other phase.
        setPhase(Phase::preparing);
        beginCountdown();
    });
}

void RecordingController::throwAwayRecording(std::function<void()> then)
{
    std::shared_ptr<Attempt> attempt = std::move(current_);
    QPointer<RecordingController> self(this);
    // The files are discarded only after the recorder reports that it has cancelled, and even if
    // the controller is gone by then.
    attempt->recorder->cancel([self, attempt, then] {
        attempt->files->discard();
        if (!self)
            return;
        self->releaseCaptureHelpers(*attempt);
        then();
    });
}

void RecordingController::close(QWidget* window)
{
    if (!window)
        return;
    window->hide();
    // Deleted once control is back in the event loop, so one of the window's own handlers may lead
    // here. A null window is accepted, as the QPointers are often empty.
    window->deleteLater();
}

void RecordingController::hidePanels()
{
    clockTimer_.stop();
    countdownTimer_.stop();
    close(panel_);
    close(countdownPanel_);
    close(border_);
    // deleteLater() leaves the QPointers set until the windows are really deleted, so they are
    // cleared here to keep panel() and border() from returning a closing window.
    panel_.clear();
    countdownPanel_.clear();
    border_.clear();
}

// Leaves startingToken_ alone, so callers that give up a start set it to 0 first. rect_ and
// sourceApp_ keep their last values until the next prepare().
void RecordingController::reset()
{
    hotkeys_.unregister(kEscapeKeyId);
    hotkeys_.unregister(kReturnKeyId);
    hidePanels();
    pauseButton_.clear();
    dot_.clear();
    timeLabel_.clear();
    // startRecording() does nothing without a screen, so prepare() must come first again.
    screen_.reset();
    setPhase(Phase::idle);
    environment_.setCaptureInProgress(false);
    TelemetryNotice::shared().update();
}

} // namespace kivano
