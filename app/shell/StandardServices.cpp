/*
 * Assembles the shell's services from the program's singletons, one builder function for each
 * group wired here; capture, recording, stack and install bring their own. Most hooks look their
 * singleton up when called, so they follow its current state. URL commands come back through the
 * application delegate to the finished services. BusyState receives predicates for what the user
 * may be doing, and the store group keeps a reference to the media calls.
 */
#include "app/shell/ShellServices.h"

#include "app/capture/CaptureService.h"
#include "app/history/HistoryWindowController.h"
#include "app/install/LoginItemPrompts.h"
#include "app/recording/RecordingDelivery.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/LaunchLeftovers.h"
#include "app/shell/QuitGuard.h"
#include "app/shell/ShortcutTakeover.h"
#include "app/shell/URLCommand.h"
#include "app/shell/URLCommandConsentPanel.h"
#include "app/stack/StackController.h"
#include "app/store/CaptureStore.h"
#include "app/services/BusyState.h"
#include "app/services/EditorRegistry.h"
#include "app/services/FocusRestorer.h"
#include "app/services/Settings.h"
#include "app/services/SingleInstance.h"
#include "app/services/Toast.h"
#include "app/settings/SettingsWindowController.h"
#include "platform/bundle/Bundle.h"
#include "platform/process/ChildProcess.h"
#include "platform/workspace/AppActivation.h"
#include "platform/workspace/Workspace.h"


namespace kivano {

namespace {

// The URL commands run against the services of the running program's shell.
void runURLCommand(const QUrl& url)
{
    // Without an application delegate there are no services to run against, and the URL is
    // dropped.
    if (const AppDelegate* delegate = AppDelegate::shared()) {
        const ShellServices& s = delegate->services();
        URLCommand::handle(url, {s.settings, s.capture, s.recording, s.stack, s.store, s.windows});
    }
}

SettingsHooks settingsHooks()
{
    SettingsHooks s;
    // Fixed when the hooks are wired, unlike the functions below, which read the settings on each
    // call.
    s.channel = DesktopChannel(Bundle::identifier());
    s.historyDays = [] { return qint64(Settings::shared().historyDays()); };
    s.customHotkeys = [] { return Settings::shared().customHotkeys(); };
    s.hotkeyPreset = [] {
        // The optional is filled in every case: a preset other than optionShift is reported as
        // "standard".
        return std::optional(Settings::shared().hotkeyPreset() == HotkeyPreset::optionShift ? QStringLiteral("optionShift")
                                                                                           : QStringLiteral("standard"));
    };
    s.allowedURLCommands = [] { return Settings::shared().allowedURLCommands(); };
    s.setAllowedURLCommands = [](const QStringList& commands) { Settings::shared().setAllowedURLCommands(commands); };
    return s;
}

StoreHooks storeHooks(MediaCalls& media)
{
    StoreHooks s;
    s.stackCount = [] { return int(CaptureStore::shared().stackItems().size()); };
    s.removeTemporaryFiles = [] {
        // Two sweeps: the store's own temporary files, then the entries in the places
        // LaunchLeftovers names.
        CaptureStore::shared().intake().removeTemporaryFiles();
        CaptureIntake::removeTemporaryEntries(LaunchLeftovers::places());
    };
    // The order matters. Recovery runs first and yields the names it holds, which the last step
    // needs as `held`; the tool shots are brought in between, before the search for captures
    // without an index entry. `media` is captured by reference and must live as long as this hook.
    s.adoptUnindexedCaptures = [&media] {
        // Recordings cut off by a crash become captures again; the names they hold are theirs.
        const QStringList held =
            RecordingDelivery::recover(RecordingDelivery::Services::standard(CaptureStore::shared(), media));
        ToolShotIntake::takeLeftovers(CaptureStore::shared());
        CaptureStore::shared().intake().moveInToolShots();
        CaptureStore::shared().intake().adoptUnindexedCaptures(media, held);
    };
    s.prune = [](int days) { CaptureStore::shared().prune(days); };
    s.restoreLastClosed = [] { return CaptureStore::shared().restoreLastClosed(); };
    s.closeAll = [] { CaptureStore::shared().closeAll(); };
    s.openCapturesFolder = [] { Workspace::open(CaptureStore::shared().files().capturesDirectory()); };
    return s;
}

DesktopHooks desktopHooks()
{
    DesktopHooks s;
    // Claims under the same bundle identifier that settingsHooks() derives the channel from.
    s.claimSingleInstance = [](const QList<QUrl>& request) { SingleInstance::claim(Bundle::identifier(), request); };
    s.startTrackingOtherApps = [] { FocusRestorer::shared().startTrackingOtherApps(); };
    s.yieldIfActiveWithoutWindows = [] { FocusRestorer::shared().yieldIfActiveWithoutWindows(); };
    s.claimSystemShortcuts = [](const QList<KeyCombo>& combos) {
        ShortcutTakeover::claim(ShortcutTakeover::shared(), combos);
    };
    s.claimAllSystemShortcuts = [] { ShortcutTakeover::claimAllForRecording(ShortcutTakeover::shared()); };
    s.observeActivations = [](QObject* context, std::function<void()> activated) {
        AppActivation& activation = AppActivation::system();
        // The connection ends with `context`, so `activated` may use that object. Each call adds a
        // connection: observing twice with one context runs the callback twice per activation.
        QObject::connect(&activation, &AppActivation::appActivated, context, [activated] { activated(); });
        // Started only after connecting, so that an activation signalled at once is not missed.
        activation.startWatching();
    };
    return s;
}

WindowHooks windowHooks()
{
    WindowHooks s;
    s.showHistory = [] { HistoryWindowController::shared().show(); };
    s.showSettings = [](std::optional<SettingsSection> section) { SettingsWindowController::shared().show(section); };
    s.popUpStatusMenu = [] {
        // The delegate is looked up at the time of the call; while there is none, nothing pops up.
        if (AppDelegate* delegate = AppDelegate::shared())
            delegate->popUpStatusMenu();
    };
    s.toast = &Toast::show;
    // A function that finds the services through the delegate, since the ShellServices this group
    // belongs to is still being put together here.
    s.handleURL = &runURLCommand;
    s.askConsent = &URLCommandConsentPanel::ask;
    return s;
}

QuitHooks quitHooks()
{
    QuitHooks s;
    // Borrowed from the singleton; QuitHooks does not own it.
    s.quitGuard = &QuitGuard::shared();
    // Passes on whether all of them closed: a relaunch stops at the first false, so with an
    // annotation editor still open the trim editors are not asked.
    s.closeAnnotationEditors = [] { return EditorRegistry::annotationEditors().closeAll(); };
    s.closeTrimEditors = [] { return EditorRegistry::trimEditors().closeAll(); };
    s.startDetached = &ChildProcess::startOutliving;
    return s;
}

// What the user may be busy with, in the program's own subsystems; the application delegate
// reports the hot-key recorder, the login-item prompts their first-run panel.
void reportActivities(BusyState& busy)
{
    // Given as predicates, not values, so that each answer reflects the moment it is asked for. An
    // editor counts as an activity as long as one of its kind is registered.
    busy.report(BusyState::Activity::capture, [] { return CaptureService::shared().isBusy(); });
    busy.report(BusyState::Activity::recording, [] { return RecordingController::shared().isBusy(); });
    busy.report(BusyState::Activity::stackCapture, [] { return StackController::shared().captureInProgress(); });
    busy.report(BusyState::Activity::annotationEditor, [] { return EditorRegistry::annotationEditors().count() > 0; });
    busy.report(BusyState::Activity::trimEditor, [] { return EditorRegistry::trimEditors().count() > 0; });
}

} // namespace

ShellServices ShellServices::standard(LoginItemPrompts& loginItemPrompts, BusyState& busy, MediaCalls& media)
{
    // Hands the predicates over before the groups are built; they depend on the singletons alone,
    // not on the hooks in `s`.
    reportActivities(busy);
    ShellServices s;
    s.settings = settingsHooks();
    s.capture = CaptureHooks::standard();
    s.recording = RecordingHooks::standard();
    s.stack = StackHooks::standard();
    // This group keeps a reference to `media`, so the caller must keep that object alive as long
    // as the returned services or a copy of them.
    s.store = storeHooks(media);
    s.install = InstallHooks::standard(loginItemPrompts);
    s.desktop = desktopHooks();
    s.windows = windowHooks();
    s.quit = quitHooks();
    return s;
}

} // namespace kivano
