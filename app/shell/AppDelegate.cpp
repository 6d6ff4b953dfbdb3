/*
 * Runs the program from its launch to its exit. applicationDidFinishLaunching() walks an ordered
 * list of steps that build the menus, the hot keys and the observers; after that, key presses,
 * messages from second launches, notifications and session requests come in here and are passed on
 * to the services. The flag didLaunch_ divides the run: before it is set, URLs are queued,
 * reopening is ignored and quitting has nothing to ask or give back. Quit requests go through the
 * quit guard to terminate(), which finishes pending work before it leaves the event loop.
 */
#include "app/shell/AppDelegate.h"

#include "app/install/UpdateController.h"
#include "app/services/BusyState.h"
#include "app/shell/MainMenu.h"
#include "app/shell/QuitGuard.h"
#include "app/shell/StatusItem.h"
#include "app/shell/StatusMenu.h"
#include "core/shell/HotkeyKeySequence.h"
#include "platform/bundle/AppIdentity.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/ipc/InstanceServer.h"
#include "platform/ipc/InstanceSocket.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/process/TerminationSignal.h"
#include "platform/workspace/ApplicationWatcher.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>

namespace kivano {

namespace {

// 3600 s × 1000 = 3,600,000 ms, one hour.
constexpr int kPruneIntervalMs = 3600 * 1000;
AppDelegate* g_shared = nullptr;

} // namespace

AppDelegate::AppDelegate(ShellServices services, HotKeyCenter& hotKeys, BusyState& busy, QObject* parent)
    : QObject(parent), services_(std::move(services)), hotKeyCenter_(hotKeys), busy_(busy)
{
    QPointer<AppDelegate> self(this);
    // The Environment is filled by position, so these lambdas must stay in the order in which the
    // struct declares its members.
    hotkeys_ = std::make_unique<ActionHotkeys>(
        hotKeyCenter_,
        ActionHotkeys::Environment{
            [this] { return services_.settings.assignments(); },
            [this] { return services_.settings.hotkeyPreset() == QStringLiteral("optionShift"); },
            [this](const KeyCombo& combo) { return services_.stack.performCardAction(combo); },
            [self](HotkeyAction action) {
                if (self)
                    self->perform(action);
            },
            [this](const QList<KeyCombo>& combos) { services_.desktop.claimSystemShortcuts(combos); },
            [this] { services_.desktop.claimAllSystemShortcuts(); },
        });
    busy_.report(BusyState::Activity::hotkeyRecording, [this] { return hotkeys_->isRecordingHotkey(); });
    // The second half of a quit the guard could not answer at once: requestQuit() returned without
    // ending anything, and the answer arrives here.
    connect(services_.quit.quitGuard, &QuitGuard::waitingQuitAnswered, this, [this](bool terminateNow) {
        if (terminateNow)
            terminate();
    });
    pruneTimer_.setInterval(kPruneIntervalMs);
    connect(&pruneTimer_, &QTimer::timeout, this, &AppDelegate::pruneHistory);
    g_shared = this;
}

AppDelegate::~AppDelegate()
{
    // The predicate reported in the constructor captures this and reads hotkeys_, so an empty one
    // is reported before the members are destroyed.
    busy_.report(BusyState::Activity::hotkeyRecording, {});
    // Cleared only if it still points here, so a delegate created later keeps its place.
    if (g_shared == this)
        g_shared = nullptr;
}

AppDelegate* AppDelegate::shared()
{
    return g_shared;
}

QList<AppDelegate::LaunchStep> AppDelegate::launchSteps()
{
    // Wraps a body that returns nothing into a step that returns true, so such a step cannot stop
    // the launch.
    const auto step = [](const char* name, std::function<void()> body) {
        return LaunchStep{QString::fromLatin1(name), [body = std::move(body)] {
                              body();
                              return true;
                          }};
    };
    // The order carries meaning. Only the install mover can stop the launch: when
    // offerInstallMove() returns true its step yields false, and nothing below it runs, so
    // didLaunch_ stays false. Settling the single instance comes before any step that touches the
    // store, and the URLs queued so far are opened last, when menus, keys and stack are ready.
    return {
        step("login item", [this] { services_.install.noteLoginItemLaunch(); }),
        LaunchStep{QStringLiteral("install mover"), [this] { return !services_.install.offerInstallMove(); }},
        step("single instance", [this] { claimSingleInstance(); }),
        step("did launch", [this] { didLaunch_ = true; }),
        step("install clean-up", [this] { services_.install.cleanUpStaleInstalls(); }),
        step("usage statistics", [this] { services_.install.startTelemetry(); }),
        step("launch log", [this] { logLaunch(); }),
        step("store clean-up", [this] {
            services_.store.removeTemporaryFiles();
            pruneHistory();
        }),
        step("menus", [this] { setupMenus(); }),
        // Recovered recordings and unindexed files wait until the tray icon shows, yet come back
        // before anything can add a capture, open the history or open handed items: those wait
        // for the main loop or for the steps below.
        step("adoption", [this] { services_.store.adoptUnindexedCaptures(); }),
        step("updates", [this] { subscribeToUpdates(); }),
        step("hot keys", [this] { hotkeys_->registerHotkeys(); }),
        step("stack", [this] { services_.stack.reloadStack(false); }),
        step("observers", [this] { observeNotifications(); }),
        step("running applications", [this] { watchApplications(); }),
        step("termination signal", [this] { handleTerminationSignal(); }),
        step("prune timer", [this] { pruneTimer_.start(); }),
        step("welcome", [this] { welcome(); }),
        step("pending URLs", [this] { open(std::exchange(pendingURLs_, {})); }),
    };
}

void AppDelegate::applicationDidFinishLaunching()
{
    for (const LaunchStep& step : launchSteps()) {
        if (!step.run())
            return;
    }
}

void AppDelegate::claimSingleInstance()
{
    services_.desktop.claimSingleInstance(pendingURLs_);
    // Only the holder of the lock may replace the socket a copy that died left behind.
    instanceServer_ = std::make_unique<InstanceServer>(InstanceSocket::path(services_.settings.channel.urlScheme()));
    // Connected before listen(), so no message can arrive without a receiver; holding messages is
    // likewise switched on first.
    connect(instanceServer_.get(), &InstanceServer::received, this, &AppDelegate::receive);
    if (services_.desktop.holdsHandedOverItems)
        instanceServer_->holdMessages();
    // A failure is only logged and the launch goes on; this copy then works without hearing from
    // later ones.
    if (!instanceServer_->listen())
        qCWarning(Log::app) << "launch: second launches cannot reach this copy";
}

void AppDelegate::logLaunch()
{
    qCInfo(Log::app).noquote() << QStringLiteral("launch: screen recording granted=%1, stack=%2")
                                      .arg(services_.capture.screenRecordingGranted() ? 1 : 0)
                                      .arg(services_.store.stackCount());
}

void AppDelegate::pruneHistory()
{
    // A stored period below one day never prunes everything.
    const qint64 days = std::clamp<qint64>(services_.settings.historyDays(), 1, std::numeric_limits<int>::max());
    // The cast cannot overflow because the value was clamped to the range of int: a stored 0 or -5
    // becomes 1, and 30 stays 30.
    services_.store.prune(int(days));
}

void AppDelegate::setupMenus()
{
    QPointer<AppDelegate> self(this);
    mainMenu_ = std::make_unique<MainMenu>([self] { if (self) self->showSettings(); },
                                           [self] { if (self) self->requestQuit(); });
    statusItem_ = std::make_unique<StatusItem>(statusMenu_, [self](QMenu& menu) {
        if (self)
            self->buildMenu(menu);
    });
    // The new item has no state yet, and earlier calls would have returned early for want of one.
    updateStatusIcon();
    services_.desktop.startTrackingOtherApps();
}

void AppDelegate::subscribeToUpdates()
{
    updates_ = services_.install.makeUpdates();
    // Without a controller updates_ stays null, and updateStatusIcon() tests for that.
    if (!updates_)
        return;
    connect(updates_.get(), &UpdateController::noticeChanged, this, &AppDelegate::updateStatusIcon);
    // Reads the notice once by hand, since one that was already there would not be announced by
    // the signal.
    updateStatusIcon();
}

void AppDelegate::observeNotifications()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.observe(Notifications::settingsDidChange, this, [this](const Notification&) {
        // The keys are off on purpose during a recording; endHotkeyRecording() reads the
        // assignments again, so a change skipped here is not lost.
        if (hotkeys_->isRecordingHotkey())
            return;
        const QList<HotkeyRegistration> fresh = services_.settings.assignments().registrations();
        // Most settings have no bearing on the keys, so they are registered again only when the
        // resolved list differs. Before the first registration the optional is empty and equals no
        // list.
        if (hotkeys_->registeredHotkeys() != fresh)
            hotkeys_->registerHotkeys();
    });
    center.observe(Notifications::recordingStateDidChange, this, [this](const Notification&) { updateStatusIcon(); });
    // Some tray hosts keep the last layout they were sent: rebuild whenever a row may change.
    for (const QString& name : {Notifications::storeDidChange, Notifications::settingsDidChange,
                                Notifications::hotkeyRegistrationDidChange})
        center.observe(name, this, [this](const Notification&) { buildMenu(statusMenu_); });
    // Another application may have switched a screenshot shortcut back on meanwhile.
    services_.desktop.observeActivations(this, [this] {
        if (!hotkeys_->isRecordingHotkey())
            services_.desktop.claimSystemShortcuts(hotkeys_->registeredCombos());
    });
}

void AppDelegate::watchApplications()
{
    applicationWatcher_ = std::make_unique<ApplicationWatcher>();
    connect(applicationWatcher_.get(), &ApplicationWatcher::applicationQuit, this, [this] {
        if (hotkeys_->isRecordingHotkey())
            return;
        // The program that quit may have held a combination that was refused here, so the failed
        // ones get another try.
        if (!hotkeys_->failedHotkeys().isEmpty())
            hotkeys_->retryFailedHotkeys();
        // retryFailedHotkeys() adds to the registered combinations without claiming the system
        // shortcuts, so the full list is claimed here.
        services_.desktop.claimSystemShortcuts(hotkeys_->registeredCombos());
    });
}

void AppDelegate::handleTerminationSignal()
{
    terminationSignal_ = std::make_unique<TerminationSignal>();
    connect(terminationSignal_.get(), &TerminationSignal::received, this, &AppDelegate::terminateFromSignal);
    followSessionManager();
}

void AppDelegate::terminateFromSignal()
{
    qCInfo(Log::app) << "quit: termination signal";
    // Passes an empty list before the guard is asked, because applicationWillTerminate() does the
    // same only once the quit goes through.
    services_.desktop.claimSystemShortcuts({});
    // Must come before requestQuit(), so that the guard knows about the signal when it decides.
    services_.quit.quitGuard->setTerminatingFromSignal();
    requestQuit();
}

void AppDelegate::followSessionManager()
{
#if QT_CONFIG(sessionmanager)
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // The callbacks refer to the session manager's object, which is good only during this
        // signal; commitData() uses them before it returns and must not store them.
        commitData({[&manager] { return manager.allowsInteraction(); }, [&manager] { manager.release(); },
                    [&manager] { manager.cancel(); }});
    });
#endif
}

void AppDelegate::commitData(const SessionRequest& request)
{
    // The order of the tests matters: allowsInteraction() may wait for its turn, so it is asked
    // last, and only when an editor is open.
    if (!didLaunch_ || !services_.quit.quitGuard->hasOpenEditors() || !request.allowsInteraction())
        return;
    const bool closed = services_.quit.quitGuard->closeEditors();
    // Released whether or not the editors closed, because the asking is over either way; only an
    // editor that stayed open leads to the cancel below.
    request.release();
    if (!closed) {
        qCInfo(Log::app) << "logout: cancelled, an editor stayed open";
        request.cancel();
    }
}

void AppDelegate::welcome()
{
    // The callback may run after this call returns, hence the guarded pointer.
    QPointer<AppDelegate> self(this);
    const bool showedFirstRun = services_.install.welcome([self] {
        if (self)
            self->showWelcomeToast();
    });
    services_.install.countLaunch(showedFirstRun);
}

void AppDelegate::showWelcomeToast()
{
    const QString product = AppIdentity::productName();
    // Takes the key from the resolved assignments, not from what the center accepted; with no key
    // assigned, the shorter text is shown.
    const auto area = services_.settings.assignments().registeredHotkey(HotkeyActions::name(HotkeyAction::captureArea));
    const QString text = area ? tr("%1 실행 중 · %2 영역 캡처").arg(product, keyLabel(*area))
                              : tr("%1 실행 중").arg(product);
    services_.windows.toast(text, QStringLiteral("square.stack.3d.up.fill"), 4.0);
}

void AppDelegate::openURLs(const QList<QUrl>& urls)
{
    if (didLaunch_)
        open(urls);
    else
        pendingURLs_ += urls;
}

void AppDelegate::receive(const InstanceMessage& message)
{
    if (message.isReopen())
        reopen();
    else
        openURLs(message.items);
}

void AppDelegate::open(const QList<QUrl>& urls)
{
    // Files are gathered into one openImages() call, while other URLs are handled as they are met.
    // For a file, a command and another file, the command runs first and the two files open
    // together after it.
    QList<QUrl> files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile())
            files.append(url);
        else
            services_.windows.handleURL(url);
    }
    if (files.isEmpty())
        return;
    services_.stack.openImages(files);
    if (!services_.stack.quickLookShowing())
        services_.desktop.yieldIfActiveWithoutWindows();
}

void AppDelegate::reopen()
{
    // Unlike URLs, a reopen during the launch is dropped and not queued.
    if (didLaunch_)
        services_.windows.showHistory();
}

void AppDelegate::perform(HotkeyAction action)
{
    switch (action) {
    case HotkeyAction::captureArea:
        return services_.capture.capture(CaptureMode::area);
    case HotkeyAction::captureWindow:
        return services_.capture.capture(CaptureMode::window);
    case HotkeyAction::captureFullscreen:
        return services_.capture.capture(CaptureMode::fullscreen);
    case HotkeyAction::captureText:
        return services_.capture.capture(CaptureMode::text);
    case HotkeyAction::history:
        return services_.windows.showHistory();
    case HotkeyAction::restoreLast:
        // The toast appears only when there was nothing to restore.
        if (!services_.store.restoreLastClosed())
            services_.windows.toast(tr("복원할 항목이 없습니다"), QStringLiteral("tray"), 1.6);
        return;
    case HotkeyAction::capturePreviousArea:
        return services_.capture.capture(CaptureMode::previousArea);
    case HotkeyAction::selfTimer:
        return services_.capture.capture(CaptureMode::selfTimer);
    case HotkeyAction::scrollingCapture:
        return services_.capture.capture(CaptureMode::scrolling);
    case HotkeyAction::recordScreen:
        // One key drives the whole recording: from idle it opens the capture, while preparing it
        // begins the countdown, during the countdown it cancels, and while recording or paused it
        // stops. In the two phases that are already on their way, starting and finishing, the
        // press is ignored.
        switch (services_.recording.recordingPhase()) {
        case RecordingController::Phase::idle:
            return services_.capture.capture(CaptureMode::recording);
        case RecordingController::Phase::preparing:
            return services_.recording.beginCountdown();
        case RecordingController::Phase::countdown:
            return services_.recording.cancelRecording();
        case RecordingController::Phase::recording:
        case RecordingController::Phase::paused:
            return services_.recording.stopRecording();
        case RecordingController::Phase::starting:
        case RecordingController::Phase::finishing:
            return;
        }
        return;
    case HotkeyAction::addClipboard:
        return services_.stack.addClipboard();
    }
}

void AppDelegate::buildMenu(QMenu& menu)
{
    StatusMenu::build(menu, *this,
                      {services_.settings, services_.capture, services_.recording, services_.stack, services_.store});
}

void AppDelegate::updateStatusIcon()
{
    // Notices can come before setupMenus() has made the item; that method calls here again once it
    // exists.
    if (!statusItem_)
        return;
    const auto phase = services_.recording.recordingPhase();
    // A running or paused recording takes precedence over a waiting update, which shows again when
    // the recording ends and this runs once more.
    if (phase == RecordingController::Phase::recording || phase == RecordingController::Phase::paused)
        statusItem_->setState(StatusIcon::State::recording);
    else if (updates_ && updates_->notice())
        statusItem_->setState(StatusIcon::State::updateWaiting);
    else
        statusItem_->setState(StatusIcon::State::idle);
    // Rebuilt along with the icon, since the same changes affect the menu's rows.
    buildMenu(statusMenu_);
}

void AppDelegate::showSettings()
{
    services_.windows.showSettings(std::nullopt);
}

void AppDelegate::popUpStatusMenu()
{
    buildMenu(statusMenu_);
    statusMenu_.popup(QCursor::pos());
}

// A reply other than now leaves the program running; if the guard later reports that the quit may
// go on, the connection made in the constructor calls terminate().
void AppDelegate::requestQuit()
{
    // Before launching finished there is no editor to ask.
    if (!didLaunch_ || services_.quit.quitGuard->shouldTerminate() == QuitReply::now)
        terminate();
}

void AppDelegate::terminate()
{
    // Ending a recording runs the event loop, where a second quit request may come.
    if (terminating_)
        return;
    // Never reset: from here on the program is ending, and later calls return at once.
    terminating_ = true;
    if (didLaunch_) {
        // The order matters: the recording is ended and the handed-over files are imported first,
        // so that the drain after them can wait for the saves they start.
        services_.recording.endForQuit();
        takeInUndeliveredFiles();
        services_.capture.drainPendingSaves();
    }
    applicationWillTerminate();
    // Only asks the event loop to leave with status 0; this call returns to its caller.
    QCoreApplication::exit(0);
}

void AppDelegate::takeInUndeliveredFiles()
{
    if (!instanceServer_)
        return;
    // Their senders were told they were delivered: the files are imported before the quit ends
    // (the drain waits for their copies), without the preview an opening would show.
    QList<QUrl> files;
    int commands = 0;
    // The server is closed in the same call that hands out its messages.
    for (const InstanceMessage& message : instanceServer_->closeAndTakeUndelivered()) {
        for (const QUrl& url : message.items) {
            if (url.isLocalFile())
                files.append(url);
            else
                ++commands;
        }
    }
    if (commands > 0)
        qCWarning(Log::app) << "quit:" << commands << "handed-over commands were not run";
    const QString source = tr("파일");
    // Imports in batches of at most maxFilesPerOpen. If that limit were 10, 25 files would go in
    // as 10, 10 and 5, as mid() shortens the last batch by itself.
    for (qsizetype first = 0; first < files.size(); first += ImageImport::maxFilesPerOpen)
        services_.stack.importImages(files.mid(first, ImageImport::maxFilesPerOpen), ImageImport::OpenRoute::drop, source);
}

void AppDelegate::applicationWillTerminate()
{
    // A copy that stopped before the lock has nothing to give back.
    if (!didLaunch_)
        return;
    // An empty list means no key of this program claims a system shortcut any more.
    services_.desktop.claimSystemShortcuts({});
    services_.install.endTelemetry();
    services_.stack.removeLinkPreviews();
}

} // namespace kivano
