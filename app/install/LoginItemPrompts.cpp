/*
 * Runs the two login-item prompts and the count of launches by hand over one run. noteLaunch() has
 * to come before countLaunch(), which reads its flag. welcome() has to come before it too, since
 * it looks for existing record keys and countLaunch() saves a record. While either panel is open,
 * one timer calls updateVisibility(), which hides or shows the first-run panel and closes the
 * offer. Answers and counts go to the LoginItemRecord in the user defaults, read afresh and saved
 * for each change.
 */
#include "app/install/LoginItemPrompts.h"

#include "app/install/FirstRunPanel.h"
#include "app/install/LoginItemOfferPanel.h"
#include "app/install/LoginItems.h"
#include "app/install/Telemetry.h"
#include "app/install/TelemetrySession.h"
#include "app/services/ActiveScreen.h"
#include "app/services/BusyState.h"
#include "app/services/Settings.h"
#include "app/settings/SettingsWindowController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShortcutTakeover.h"
#include "app/shell/StatusItem.h"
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

namespace kivano {

namespace {

const char kVariable[] = "KIVANO_LAUNCHED_AS_LOGIN_ITEM";
const QString kDidShowWelcome = QStringLiteral("didShowWelcome");

LoginItemRecord readRecord(UserDefaults& defaults)
{
    return LoginItemRecord::read(UserDefaultsAccess(defaults));
}

void saveRecord(UserDefaults& defaults, const LoginItemRecord& record)
{
    UserDefaultsAccess access(defaults);
    record.save(access);
}

// Resolves the area-capture key from the preset and the user's own hotkeys at each call, so a
// changed shortcut shows up in the next panel built.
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

// A run outside an app folder is not eligible. Otherwise the policy judges by the bundle
// identifier, a valid update feed and where the folder lies; an identifier that is not a string
// counts as none.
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

} // namespace

LoginItemPrompts::Environment LoginItemPrompts::Environment::standard(BusyState& busy)
{
    // The lambdas hold `busy` by reference, so it has to outlive the prompts made from this
    // environment.
    Environment e;
    e.defaults = &UserDefaults::standard();
    e.loginItems = &LoginItems::shared();
    e.isBusy = [&busy] { return busy.isBusy(); };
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
        // An empty rectangle from the tray is turned into no anchor, which leaves the position to
        // the offer's fallback.
        const QRect geometry = delegate->statusItem()->trayIcon().geometry();
        return geometry.isValid() ? std::optional(geometry) : std::nullopt;
    };
    e.activeScreenArea = []() -> std::optional<QRect> {
        if (const QScreen* screen = ActiveScreen::shared().screen())
            return screen->availableGeometry();
        return std::nullopt;
    };
    e.openGeneralSettings = [] { SettingsWindowController::shared().show(SettingsSection::general); };
    e.reportFirstRunPanel = [&busy](std::function<bool()> open) { busy.reportFirstRunPanel(std::move(open)); };
    // The session is looked up at each call, here and in the three callbacks below. Without one,
    // no statistics question is asked and the callbacks do nothing, so telemetry has to be started
    // before welcome() for the question to appear.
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

LoginItemPrompts::LoginItemPrompts(Environment environment) : environment_(std::move(environment))
{
    // The reported function holds `this`; the destructor replaces it with an empty one.
    if (environment_.reportFirstRunPanel)
        environment_.reportFirstRunPanel([this] { return firstRun_ != nullptr; });
}

LoginItemPrompts::~LoginItemPrompts()
{
    if (environment_.reportFirstRunPanel)
        environment_.reportFirstRunPanel({});
    delete firstRun_;
    delete offer_;
    // The timer's lambda also holds `this` and has no context object, so deleting the timer is
    // what ends its calls.
    delete watch_;
}

FirstRunPanel* LoginItemPrompts::firstRunPanel() const
{
    return firstRun_;
}

LoginItemOfferPanel* LoginItemPrompts::offerPanel() const
{
    return offer_;
}

void LoginItemPrompts::stopWatchingWhenDone()
{
    // The last tick may be what brings us here, through updateVisibility() and closeOffer(). The
    // timer is then still emitting, so it is stopped now and deleted later.
    if (!firstRun_ && !offer_ && watch_) {
        watch_->stop();
        watch_->deleteLater();
        watch_ = nullptr;
    }
}

void LoginItemPrompts::startWatching()
{
    if (watch_)
        return;
    watch_ = new QTimer;
    watch_->setInterval(kWatchIntervalMs);
    QObject::connect(watch_, &QTimer::timeout, [this] { updateVisibility(); });
    watch_->start();
}

void LoginItemPrompts::closeOffer()
{
    // Usually reached from a click inside the panel, which rules out deleting it at once. The
    // pointer is cleared right away, so stopWatchingWhenDone() sees the offer as gone before its
    // deletion.
    if (offer_) {
        offer_->hide();
        offer_->deleteLater();
        offer_ = nullptr;
    }
    stopWatchingWhenDone();
}

void LoginItemPrompts::firstRunAnswered(std::optional<bool> opensAtLogin, std::optional<bool> sendsStatistics)
{
    // An empty optional leaves that question's stored state alone. Declining is recorded but does
    // not remove an existing entry.
    if (opensAtLogin) {
        LoginItemRecord record = readRecord(*environment_.defaults);
        record.firstRunAnswer = *opensAtLogin ? LoginItemRecord::Answer::accepted : LoginItemRecord::Answer::declined;
        saveRecord(*environment_.defaults, record);
        // Follows the save because LoginItems::set() reads the record again and notes the
        // registration in it; saving our older copy afterwards would wipe that note.
        if (*opensAtLogin)
            environment_.loginItems->set(true);
    }
    if (sendsStatistics) {
        if (environment_.statisticsAnswered)
            environment_.statisticsAnswered(*sendsStatistics);
        NotificationCenter::defaultCenter().post(Notifications::settingsDidChange);
    }
    if (firstRun_) {
        firstRun_->hide();
        firstRun_->deleteLater();
        firstRun_ = nullptr;
    }
    stopWatchingWhenDone();
}

void LoginItemPrompts::showFirstRun(FirstRunPanel* panel)
{
    // Centred across the area, a fixed gap below its top: an area at x 1920, 1920 wide, with a
    // panel 500 wide gives 1920 + 1420 / 2 = 2630. Without an area the panel stays where it is.
    if (const auto area = environment_.activeScreenArea())
        panel->move(area->x() + (area->width() - panel->width()) / 2, area->top() + kFirstRunTopGap);
    OverlayWindow::orderFront(panel);
    // Set on showing, not on creation: if the program ends while the panel still waits to appear,
    // the next launch asks again.
    environment_.defaults->set(kDidShowWelcome, true);
    // The panel comes back here each time it was hidden for a busy spell; what follows is for its
    // first appearance.
    if (firstRunAppeared_)
        return;
    firstRunAppeared_ = true;
    if (panel->statisticsMode()) {
        if (environment_.statisticsAppeared)
            environment_.statisticsAppeared();
        NotificationCenter::defaultCenter().post(Notifications::settingsDidChange);
    }
}

void LoginItemPrompts::noteLaunch()
{
    // Call once per run: the variable is removed below, so a second call would set the flag back
    // to false.
    launchedAsLoginItem_ = qEnvironmentVariable(kVariable) == QStringLiteral("1");
    qunsetenv(kVariable);
}

bool LoginItemPrompts::welcome(const std::function<void()>& toast)
{
    UserDefaults& defaults = *environment_.defaults;
    UserDefaultsAccess access(defaults);
    if (defaults.boolFor(kDidShowWelcome)) {
        // An install that has shown its welcome but holds no login-item record may predate the
        // record. If the policy says so, the offer is marked as already shown, and offerIfIdle()
        // then turns back.
        if (LoginItemPolicy::isLegacyInstall(true, LoginItemRecord::hasAnyKey(access))) {
            LoginItemRecord record = LoginItemRecord::read(access);
            record.reofferShown = true;
            record.save(access);
        }
        return false;
    }
    const std::optional<TelemetryMode> statistics =
        environment_.pendingStatisticsMode ? environment_.pendingStatisticsMode() : std::nullopt;
    const bool loginItem = LoginItemPolicy::offersAtFirstRun(environment_.isEligible(), environment_.loginItems->status());
    const FirstRunPlan plan = FirstRunPlan::of(loginItem, statistics.has_value());
    // With nothing to ask, the toast is the whole welcome and the flag is set here, as
    // showFirstRun() will not run.
    if (!plan.window) {
        defaults.set(kDidShowWelcome, true);
        toast();
        return false;
    }
    firstRun_ = new FirstRunPanel(
        environment_.captureKeys(), environment_.claimedKeys(), plan.loginItem, statistics,
        [this](bool checked) {
            if (environment_.statisticsChecked)
                environment_.statisticsChecked(checked);
        },
        [this](std::optional<bool> opensAtLogin, std::optional<bool> sendsStatistics) {
            firstRunAnswered(opensAtLogin, sendsStatistics);
        },
        [this] { environment_.openGeneralSettings(); });
    // The panel is the context, so rechecks end with it.
    if (environment_.onScreenChange)
        environment_.onScreenChange(firstRun_, [this] { updateVisibility(); });
    startWatching();
    // Tries at once instead of waiting for the first tick. The panel may stay hidden, yet the
    // result is true because it exists.
    updateVisibility();
    return true;
}

void LoginItemPrompts::countLaunch(bool showedFirstRunWindow)
{
    const LoginItemStatus status = environment_.loginItems->status();
    const QString build = environment_.build();
    LoginItemRecord record = readRecord(*environment_.defaults);
    // Compares with the build of the previous launch, so lastBuild may be overwritten only after
    // this.
    const bool counts = LoginItemPolicy::countsLaunch(status, launchedAsLoginItem_, build, record.lastBuild,
                                                      showedFirstRunWindow, record.relaunching);
    if (counts)
        ++record.manualLaunches;
    record.lastBuild = build;
    // Cleared on every launch, so a mark from markRelaunching() covers just the one that follows
    // it.
    record.relaunching = false;
    saveRecord(*environment_.defaults, record);
    qCInfo(Log::app).noquote() << (counts ? QStringLiteral("login item: launch by hand %1").arg(record.manualLaunches)
                                          : QStringLiteral("login item: launch not counted"));
    // The record already includes this launch, so the policy judges the new count. Busy state and
    // login-item status are checked again when the delay is over.
    if (counts && LoginItemPolicy::shouldReoffer(environment_.isEligible(), status, record))
        QTimer::singleShot(kReofferDelayMs, Qt::PreciseTimer, &lifetime_, [this] { offerIfIdle(); });
}

void LoginItemPrompts::markRelaunching()
{
    LoginItemRecord record = readRecord(*environment_.defaults);
    record.relaunching = true;
    saveRecord(*environment_.defaults, record);
}

void LoginItemPrompts::offerIfIdle()
{
    // Turning back here leaves reofferShown unset, so a later launch can still bring the offer.
    if (offer_ || isBusy() || !LoginItemStatuses::isOff(environment_.loginItems->status()))
        return;
    LoginItemRecord record = readRecord(*environment_.defaults);
    if (record.reofferShown)
        return;
    // Shown at most once, whatever becomes of it.
    record.reofferShown = true;
    // Saved before the panel exists, so an offer closed by a busy spell or cut off by the
    // program's end does not return.
    saveRecord(*environment_.defaults, record);
    // The offer closes after either answer, even if the registration fails; LoginItems::set()
    // reports that failure itself.
    offer_ = new LoginItemOfferPanel(environment_.captureKeys(), environment_.trayGeometry(), [this](bool accepted) {
        if (accepted)
            environment_.loginItems->set(true);
        closeOffer();
    });
    OverlayWindow::orderFront(offer_);
    startWatching();
}

void LoginItemPrompts::updateVisibility()
{
    const bool busy = isBusy();
    if (firstRun_) {
        if (busy) {
            firstRun_->hide();
        } else {
            // An unseen screen holds back just the first appearance. Once the panel has appeared,
            // it returns as soon as the user is idle.
            if (!firstRun_->isVisible() && (firstRunAppeared_ || !environment_.isScreenUnseen()))
                showFirstRun(firstRun_);
            return;
        }
    }
    // Unlike the first-run panel, which is hidden and shown again, the offer is dropped.
    if (busy && offer_)
        closeOffer();
}

} // namespace kivano
