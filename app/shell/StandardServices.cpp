#include "app/shell/ShellServices.h"

#include "app/history/HistoryWindowController.h"
#include "app/recording/RecordingDelivery.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/LaunchLeftovers.h"
#include "app/shell/QuitGuard.h"
#include "app/shell/ShortcutTakeover.h"
#include "app/shell/URLCommand.h"
#include "app/shell/URLCommandConsentPanel.h"
#include "app/store/CaptureStore.h"
#include "app/services/EditorRegistry.h"
#include "app/services/FocusRestorer.h"
#include "app/services/Settings.h"
#include "app/services/SingleInstance.h"
#include "app/services/Toast.h"
#include "app/settings/SettingsWindowController.h"
#include "core/shell/HotkeyAction.h"
#include "platform/bundle/Bundle.h"
#include "platform/process/ChildProcess.h"
#include "platform/workspace/AppActivation.h"
#include "platform/workspace/Workspace.h"


namespace kivano {

namespace {

// The URL commands run against the services of the running program's shell.
void runURLCommand(const QUrl& url)
{
    if (const AppDelegate* delegate = AppDelegate::shared())
        URLCommand::handle(url, delegate->services());
}

} // namespace

HotkeyAssignments ShellServices::assignments() const
{
    return HotkeyActions::assignments(customHotkeys(), channel, hotkeyPreset());
}

ShellServices ShellServices::standard(LoginItemPrompts& loginItemPrompts)
{
    ShellServices s;
    s.channel = DesktopChannel(Bundle::identifier());
    s.capture = CaptureHooks::standard();
    s.recording = RecordingHooks::standard();
    s.stack = StackHooks::standard();
    s.install = InstallHooks::standard(loginItemPrompts);

    s.claimSingleInstance = [](const QList<QUrl>& request) { SingleInstance::claim(Bundle::identifier(), request); };
    s.historyDays = [] { return qint64(Settings::shared().historyDays()); };
    s.customHotkeys = [] { return Settings::shared().customHotkeys(); };
    s.hotkeyPreset = [] {
        return std::optional(Settings::shared().hotkeyPreset() == HotkeyPreset::optionShift ? QStringLiteral("optionShift")
                                                                                           : QStringLiteral("standard"));
    };
    s.stackCount = [] { return int(CaptureStore::shared().stackItems().size()); };
    s.removeTemporaryFiles = [] {
        CaptureStore::shared().intake().removeTemporaryFiles();
        CaptureIntake::removeTemporaryEntries(LaunchLeftovers::places());
    };
    s.adoptUnindexedCaptures = [] {
        // Recordings cut off by a crash become captures again; the names they hold are theirs.
        const QStringList held = RecordingDelivery::recover(RecordingDelivery::Services::standard(CaptureStore::shared()));
        CaptureStore::shared().intake().moveInToolShots();
        CaptureStore::shared().intake().adoptUnindexedCaptures(held);
    };
    s.prune = [](int days) { CaptureStore::shared().prune(days); };
    s.restoreLastClosed = [] { return CaptureStore::shared().restoreLastClosed(); };
    s.closeAll = [] { CaptureStore::shared().closeAll(); };
    s.openCapturesFolder = [] { Workspace::open(CaptureStore::shared().files().capturesDirectory()); };
    s.startTrackingOtherApps = [] { FocusRestorer::shared().startTrackingOtherApps(); };
    s.yieldIfActiveWithoutWindows = [] { FocusRestorer::shared().yieldIfActiveWithoutWindows(); };
    s.toast = &Toast::show;
    s.allowedURLCommands = [] { return Settings::shared().allowedURLCommands(); };
    s.setAllowedURLCommands = [](const QStringList& commands) { Settings::shared().setAllowedURLCommands(commands); };
    s.claimSystemShortcuts = [](const QList<KeyCombo>& combos) {
        ShortcutTakeover::claim(ShortcutTakeover::shared(), combos);
    };
    s.claimAllSystemShortcuts = [] { ShortcutTakeover::claimAllForRecording(ShortcutTakeover::shared()); };
    s.observeActivations = [](QObject* context, std::function<void()> activated) {
        AppActivation& activation = AppActivation::system();
        QObject::connect(&activation, &AppActivation::appActivated, context, [activated] { activated(); });
        activation.startWatching();
    };

    s.showHistory = [] { HistoryWindowController::shared().show(); };
    s.showSettings = [](std::optional<SettingsSection> section) { SettingsWindowController::shared().show(section); };
    s.popUpStatusMenu = [] {
        if (AppDelegate* delegate = AppDelegate::shared())
            delegate->popUpStatusMenu();
    };
    s.handleURL = &runURLCommand;
    s.askConsent = &URLCommandConsentPanel::ask;

    s.quitGuard = &QuitGuard::shared();
    s.closeAnnotationEditors = [] { return EditorRegistry::annotationEditors().closeAll(); };
    s.closeTrimEditors = [] { return EditorRegistry::trimEditors().closeAll(); };
    s.startDetached = &ChildProcess::startOutliving;
    return s;
}

} // namespace kivano
