#include "app/install/LoginItemPrompts.h"

#include "app/capture/CaptureService.h"
#include "app/install/FirstRunPanel.h"
#include "app/install/LoginItemOfferPanel.h"
#include "app/install/LoginItems.h"
#include "app/install/Telemetry.h"
#include "app/install/TelemetrySession.h"
#include "app/recording/RecordingController.h"
#include "app/services/ActiveScreen.h"
#include "app/services/EditorRegistry.h"
#include "app/services/Settings.h"
#include "app/settings/SettingsWindowController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShortcutTakeover.h"
#include "app/shell/StatusItem.h"
#include "app/stack/StackController.h"
#include "core/shell/HotkeyAction.h"
#include "core/shell/HotkeyKeySequence.h"
#include "core/install/InstallOffer.h"
#include "core/install/LoginItem.h"
#include "core/install/UpdateFeed.h"
#include "platform/bundle/AppFolder.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaultsAccess.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/session/ScreenVisibility.h"
#include "platform/windows/OverlayWindow.h"

#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QtGlobal>

namespace kivano::LoginItemPrompts {

namespace {

const char kVariable[] = "KIVANO_LAUNCHED_AS_LOGIN_ITEM";
const QString kDidShowWelcome = QStringLiteral("didShowWelcome");

struct State {
    Environment environment = Environment::standard();
    bool launchedAsLoginItem = false;
    QPointer<FirstRunPanel> firstRun;
    QPointer<LoginItemOfferPanel> offer;
    QPointer<QTimer> watch;
    bool firstRunAppeared = false;
};

State& state()
{
    static State s;
    return s;
}

UserDefaults& defaults()
{
    return *state().environment.defaults;
}

LoginItems& loginItems()
{
    return *state().environment.loginItems;
}

LoginItemRecord readRecord()
{
    return LoginItemRecord::read(UserDefaultsAccess(defaults()));
}

void saveRecord(const LoginItemRecord& record)
{
    UserDefaultsAccess access(defaults());
    record.save(access);
}

void stopWatchingWhenDone()
{
    State& s = state();
    if (!s.firstRun && !s.offer && s.watch) {
        s.watch->stop();
        s.watch->deleteLater();
        s.watch = nullptr;
    }
}

void startWatching()
{
    State& s = state();
    if (s.watch)
        return;
    s.watch = new QTimer;
    s.watch->setInterval(kWatchIntervalMs);
    QObject::connect(s.watch, &QTimer::timeout, &updateVisibility);
    s.watch->start();
}

void closeOffer()
{
    State& s = state();
    if (s.offer) {
        s.offer->hide();
        s.offer->deleteLater();
        s.offer = nullptr;
    }
    stopWatchingWhenDone();
}

void firstRunAnswered(std::optional<bool> opensAtLogin, std::optional<bool> sendsStatistics)
{
    State& s = state();
    if (opensAtLogin) {
        LoginItemRecord record = readRecord();
        record.firstRunAnswer = *opensAtLogin ? LoginItemRecord::Answer::accepted : LoginItemRecord::Answer::declined;
        saveRecord(record);
        if (*opensAtLogin)
            loginItems().set(true);
    }
    if (sendsStatistics) {
        if (s.environment.statisticsAnswered)
            s.environment.statisticsAnswered(*sendsStatistics);
        NotificationCenter::defaultCenter().post(Notifications::settingsDidChange);
    }
    if (s.firstRun) {
        s.firstRun->hide();
        s.firstRun->deleteLater();
        s.firstRun = nullptr;
    }
    stopWatchingWhenDone();
}

void showFirstRun(FirstRunPanel* panel)
{
    State& s = state();
    if (const auto area = s.environment.activeScreenArea())
        panel->move(area->x() + (area->width() - panel->width()) / 2, area->top() + kFirstRunTopGap);
    OverlayWindow::orderFront(panel);
    defaults().set(kDidShowWelcome, true);
    if (s.firstRunAppeared)
        return;
    s.firstRunAppeared = true;
    if (panel->statisticsMode()) {
        if (s.environment.statisticsAppeared)
            s.environment.statisticsAppeared();
        NotificationCenter::defaultCenter().post(Notifications::settingsDidChange);
    }
}

std::optional<QString> standardCaptureKeys()
{
    const Settings& settings = Settings::shared();
    const auto preset = settings.hotkeyPreset() == HotkeyPreset::optionShift ? QStringLiteral("optionShift")
                                                                            : QStringLiteral("standard");
    const auto hotkey = HotkeyActions::assignments(settings.customHotkeys(), DesktopChannel(Bundle::identifier()), preset)
                            .registeredHotkey(HotkeyActions::name(HotkeyAction::captureArea));
    if (!hotkey)
        return std::nullopt;
    return keyLabel(*hotkey);
}

bool standardIsEligible()
{
    const auto folder = AppFolder::running();
    if (!folder)
        return false;
    const QJsonObject info = AppFolder::runningInfo();
    const InstallPlacement placement = AppFolder::placement(*folder);
    const QJsonValue identifier = info.value(QLatin1String("CFBundleIdentifier"));
    return LoginItemPolicy::isEligible(identifier.isString() ? std::optional(identifier.toString()) : std::nullopt,
                                       UpdateFeed::fromInfo(info).has_value(), placement, false);
}

bool standardIsBusy()
{
    AppDelegate* delegate = AppDelegate::shared();
    return CaptureService::shared().isBusy() || RecordingController::shared().isBusy()
        || StackController::shared().captureInProgress() || EditorRegistry::annotationEditors().count() > 0
        || EditorRegistry::trimEditors().count() > 0 || (delegate && delegate->hotkeys().isRecordingHotkey());
}

} // namespace

Environment Environment::standard()
{
    Environment e;
    e.defaults = &UserDefaults::standard();
    e.loginItems = &LoginItems::shared();
    e.isBusy = &standardIsBusy;
    e.isScreenUnseen = [] { return ScreenVisibility::shared().isScreenUnseen(); };
    e.onScreenChange = [](QObject* context, std::function<void()> recheck) {
        ScreenVisibility::shared().onChange(context, std::move(recheck));
    };
    e.isEligible = &standardIsEligible;
    e.build = [] { return Bundle::version().isEmpty() ? QStringLiteral("0") : Bundle::version(); };
    e.captureKeys = &standardCaptureKeys;
    e.claimedKeys = [] {
        QStringList keys;
        for (const Hotkey& hotkey : ShortcutTakeover::shared().claimedHotkeys())
            keys.append(keyLabel(hotkey));
        return keys;
    };
    e.trayGeometry = []() -> std::optional<QRect> {
        AppDelegate* delegate = AppDelegate::shared();
        if (!delegate || !delegate->statusItem())
            return std::nullopt;
        const QRect geometry = delegate->statusItem()->trayIcon().geometry();
        return geometry.isValid() ? std::optional(geometry) : std::nullopt;
    };
    e.activeScreenArea = []() -> std::optional<QRect> {
        if (const QScreen* screen = ActiveScreen::shared().screen())
            return screen->availableGeometry();
        return std::nullopt;
    };
    e.openGeneralSettings = [] { SettingsWindowController::shared().show(SettingsSection::general); };
    e.pendingStatisticsMode = []() -> std::optional<TelemetryMode> {
        const TelemetrySession* session = Telemetry::session();
        if (!session || !session->firstRunStatisticsPending())
            return std::nullopt;
        return session->target().config.mode;
    };
    e.statisticsChecked = [](bool checked) {
        if (TelemetrySession* session = Telemetry::session())
            session->setFirstRunChecked(checked);
    };
    e.statisticsAppeared = [] {
        if (TelemetrySession* session = Telemetry::session())
            session->firstRunWindowDidAppear();
    };
    e.statisticsAnswered = [](bool checked) {
        if (TelemetrySession* session = Telemetry::session())
            session->firstRunWindowClosed(checked);
    };
    return e;
}

void setEnvironment(Environment environment)
{
    state().environment = std::move(environment);
}

void noteLaunch()
{
    state().launchedAsLoginItem = qEnvironmentVariable(kVariable) == QStringLiteral("1");
    qunsetenv(kVariable);
}

bool launchedAsLoginItem()
{
    return state().launchedAsLoginItem;
}

bool isBusy()
{
    return state().environment.isBusy();
}

FirstRunPanel* firstRunPanel()
{
    return state().firstRun;
}

LoginItemOfferPanel* offerPanel()
{
    return state().offer;
}

bool welcome(const std::function<void()>& toast)
{
    State& s = state();
    UserDefaultsAccess access(defaults());
    if (defaults().boolFor(kDidShowWelcome)) {
        if (LoginItemPolicy::isLegacyInstall(true, LoginItemRecord::hasAnyKey(access))) {
            LoginItemRecord record = LoginItemRecord::read(access);
            record.reofferShown = true;
            record.save(access);
        }
        return false;
    }
    const std::optional<TelemetryMode> statistics =
        s.environment.pendingStatisticsMode ? s.environment.pendingStatisticsMode() : std::nullopt;
    const bool loginItem = LoginItemPolicy::offersAtFirstRun(s.environment.isEligible(), loginItems().status());
    const FirstRunPlan plan = FirstRunPlan::of(loginItem, statistics.has_value());
    if (!plan.window) {
        defaults().set(kDidShowWelcome, true);
        toast();
        return false;
    }
    s.firstRun = new FirstRunPanel(
        s.environment.captureKeys(), s.environment.claimedKeys(), plan.loginItem, statistics,
        [](bool checked) {
            if (state().environment.statisticsChecked)
                state().environment.statisticsChecked(checked);
        },
        &firstRunAnswered, [] { state().environment.openGeneralSettings(); });
    if (s.environment.onScreenChange)
        s.environment.onScreenChange(s.firstRun, &updateVisibility);
    startWatching();
    updateVisibility();
    return true;
}

void countLaunch(bool showedFirstRunWindow)
{
    State& s = state();
    const LoginItemStatus status = loginItems().status();
    const QString build = s.environment.build();
    LoginItemRecord record = readRecord();
    const bool counts = LoginItemPolicy::countsLaunch(status, s.launchedAsLoginItem, build, record.lastBuild,
                                                      showedFirstRunWindow, record.relaunching);
    if (counts)
        ++record.manualLaunches;
    record.lastBuild = build;
    record.relaunching = false;
    saveRecord(record);
    qCInfo(Log::app).noquote() << (counts ? QStringLiteral("login item: launch by hand %1").arg(record.manualLaunches)
                                          : QStringLiteral("login item: launch not counted"));
    if (counts && LoginItemPolicy::shouldReoffer(s.environment.isEligible(), status, record))
        QTimer::singleShot(kReofferDelayMs, Qt::PreciseTimer, &offerIfIdle);
}

void markRelaunching()
{
    LoginItemRecord record = readRecord();
    record.relaunching = true;
    saveRecord(record);
}

void offerIfIdle()
{
    State& s = state();
    if (s.offer || isBusy() || !LoginItemStatuses::isOff(loginItems().status()))
        return;
    LoginItemRecord record = readRecord();
    if (record.reofferShown)
        return;
    // Shown at most once, whatever becomes of it.
    record.reofferShown = true;
    saveRecord(record);
    s.offer = new LoginItemOfferPanel(s.environment.captureKeys(), s.environment.trayGeometry(), [](bool accepted) {
        if (accepted)
            loginItems().set(true);
        closeOffer();
    });
    OverlayWindow::orderFront(s.offer);
    startWatching();
}

void updateVisibility()
{
    State& s = state();
    const bool busy = isBusy();
    if (s.firstRun) {
        if (busy) {
            s.firstRun->hide();
        } else {
            if (!s.firstRun->isVisible() && (s.firstRunAppeared || !s.environment.isScreenUnseen()))
                showFirstRun(s.firstRun);
            return;
        }
    }
    if (busy && s.offer)
        closeOffer();
}

void reset()
{
    State& s = state();
    delete s.firstRun;
    delete s.offer;
    delete s.watch;
    s.firstRunAppeared = false;
    s.launchedAsLoginItem = false;
}

} // namespace kivano::LoginItemPrompts
