#include "app/shell/ShellServices.h"

#include "app/capture/CaptureService.h"
#include "app/capture/DesktopCover.h"
#include "app/capture/ScreenPermission.h"
#include "app/capture/SelectionOverlay.h"
#include "app/history/HistoryWindowController.h"
#include "app/install/InstallMover.h"
#include "app/install/LoginItemPrompts.h"
#include "app/install/Telemetry.h"
#include "app/install/UpdateController.h"
#include "app/recording/GifJobs.h"
#include "app/recording/RecordingController.h"
#include "app/recording/RecordingDelivery.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/LaunchLeftovers.h"
#include "app/shell/QuitGuard.h"
#include "app/shell/ShortcutTakeover.h"
#include "app/shell/URLCommand.h"
#include "app/shell/URLCommandConsentPanel.h"
#include "app/stack/HoverShortcuts.h"
#include "app/stack/ItemActions.h"
#include "app/stack/QuickLookController.h"
#include "app/stack/StackController.h"
#include "app/store/CaptureStore.h"
#include "app/services/EditorRegistry.h"
#include "app/services/FocusRestorer.h"
#include "app/services/Settings.h"
#include "app/services/SingleInstance.h"
#include "app/services/Toast.h"
#include "app/settings/SettingsWindowController.h"
#include "core/shell/HotkeyAction.h"
#include "platform/bundle/Bundle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/log/Log.h"
#include "platform/screens/Screens.h"
#include "platform/workspace/AppActivation.h"
#include "platform/x11/X11.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>

namespace kivano {

namespace {

// The URL commands run against the services of the running program's shell.
void runURLCommand(const QUrl& url)
{
    if (const AppDelegate* delegate = AppDelegate::shared())
        URLCommand::handle(url, delegate->services());
}

std::optional<QString> startOutlivingProcess(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (process.startDetached())
        return std::nullopt;
    return process.errorString();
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

    s.loginItemPrompts = &loginItemPrompts;
    s.noteLoginItemLaunch = [&loginItemPrompts] { loginItemPrompts.noteLaunch(); };
    s.offerInstallMove = [] { return InstallMover::offerAtLaunch(UserDefaults::standard()); };
    s.cleanUpStaleInstalls = &InstallMover::cleanUpStaleAtLaunch;
    s.startTelemetry = &Telemetry::start;
    s.endTelemetry = &Telemetry::end;
    s.makeUpdates = &UpdateController::make;
    s.welcome = [&loginItemPrompts](const std::function<void()>& toast) { return loginItemPrompts.welcome(toast); };
    s.countLaunch = [&loginItemPrompts](bool showedFirstRunWindow) { loginItemPrompts.countLaunch(showedFirstRunWindow); };

    s.claimSingleInstance = [](const QList<QUrl>& request) { SingleInstance::claim(Bundle::identifier(), request); };
    s.historyDays = [] { return qint64(Settings::shared().historyDays()); };
    s.customHotkeys = [] { return Settings::shared().customHotkeys(); };
    s.hotkeyPreset = [] {
        return std::optional(Settings::shared().hotkeyPreset() == HotkeyPreset::optionShift ? QStringLiteral("optionShift")
                                                                                           : QStringLiteral("standard"));
    };
    s.stackCount = [] { return int(CaptureStore::shared().stackItems().size()); };
    s.removeTemporaryFiles = [] {
        CaptureStore::shared().removeTemporaryFiles();
        CaptureStore::removeTemporaryEntries(LaunchLeftovers::places());
    };
    s.adoptUnindexedCaptures = [] {
        // Recordings cut off by a crash become captures again; the names they hold are theirs.
        const QStringList held = RecordingDelivery::recover(RecordingDelivery::Services::standard(CaptureStore::shared()));
        CaptureStore::shared().moveInToolShots();
        CaptureStore::shared().adoptUnindexedCaptures(held);
    };
    s.prune = [](int days) { CaptureStore::shared().prune(days); };
    s.restoreLastClosed = [] { return CaptureStore::shared().restoreLastClosed(); };
    s.closeAll = [] { CaptureStore::shared().closeAll(); };
    s.openCapturesFolder = [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(CaptureStore::shared().capturesDirectory()));
    };
    s.startTrackingOtherApps = [] { FocusRestorer::shared().startTrackingOtherApps(); };
    s.yieldIfActiveWithoutWindows = [] { FocusRestorer::shared().yieldIfActiveWithoutWindows(); };
    s.toast = &Toast::show;
    s.allowedURLCommands = [] { return Settings::shared().allowedURLCommands(); };
    s.setAllowedURLCommands = [](const QStringList& commands) { Settings::shared().setAllowedURLCommands(commands); };
    s.markRelaunching = [&loginItemPrompts] { loginItemPrompts.markRelaunching(); };
    s.claimSystemShortcuts = [](const QList<KeyCombo>& combos) {
        ShortcutTakeover::claim(ShortcutTakeover::shared(), combos);
    };
    s.claimAllSystemShortcuts = [] { ShortcutTakeover::claimAllForRecording(ShortcutTakeover::shared()); };
    s.observeActivations = [](QObject* context, std::function<void()> activated) {
        AppActivation& activation = AppActivation::system();
        QObject::connect(&activation, &AppActivation::appActivated, context, [activated] { activated(); });
        activation.startWatching();
    };

    // Nothing to grant on X11: the screen can be read whenever the display can be reached.
    s.screenRecordingGranted = [] { return X11::connection() != nullptr; };
    s.capture = [](CaptureMode mode) { CaptureService::shared().capture(mode); };
    s.captureBusy = [] { return CaptureService::shared().isBusy(); };
    s.ensureScreenPermission = &ScreenPermission::ensure;
    s.screenHeights = [] {
        QList<double> heights;
        for (const Screen& screen : Screens::list())
            heights.append(screen.size().height());
        return heights;
    };
    s.drainPendingSaves = [] {
        // A GIF being made is filed with its movie, not left for the next launch to find alone.
        GifJobs::drain(std::chrono::seconds(10));
        CaptureStore::shared().waitForSyncs();
        CaptureService::shared().drainPendingSaves();
    };
    s.desktopIconsHidden = [] { return DesktopCover::shared().isManuallyHidden(); };
    s.toggleDesktopIcons = [] { DesktopCover::shared().toggleManual(); };

    s.reloadStack = [](bool animated) { StackController::shared().reload(animated); };
    s.stackHidden = [] { return StackController::shared().isUserHidden(); };
    s.toggleStack = [] {
        StackController& stack = StackController::shared();
        stack.setUserHidden(!stack.isUserHidden());
    };
    s.performCardAction = [](const KeyCombo& combo) { return HoverShortcuts::shared().performCardAction(combo); };
    s.openImages = [](const QList<QUrl>& files) {
        ItemActions::shared().openImages(files, ImageImport::OpenRoute::finder,
                                         QCoreApplication::translate("AppDelegate", "파일"), true);
    };
    s.openImagePanel = [] { ItemActions::shared().openImagePanel(); };
    s.addClipboard = [] { ItemActions::shared().addClipboard(); };
    s.stackItems = [] { return CaptureStore::shared().stackItems(); };
    s.canTrim = [](const CaptureItem& item) { return CaptureStore::shared().canTrim(item); };
    s.importImages = [](const QList<QUrl>& files, ImageImport::OpenRoute route, const QString& sourceApp) {
        return ItemActions::shared().openImages(files, route, sourceApp, true);
    };
    s.reportImportFailure = [](ImageImport::Failure failure) { ItemActions::shared().showOpenFailures({failure}, 0); };
    s.edit = [](const QUuid& id) { ItemActions::shared().edit(id); };
    s.quickLookShowing = [] { return QuickLookController::shared().isShowing(); };
    s.removeLinkPreviews = [] { QuickLookController::shared().removeLinkPreviews(); };

    s.recordingPhase = [] { return RecordingController::shared().phase(); };
    s.beginCountdown = [] { RecordingController::shared().beginCountdown(); };
    s.togglePause = [] { RecordingController::shared().togglePause(); };
    s.cancelRecording = [] { RecordingController::shared().cancel(); };
    s.stopRecording = [] { RecordingController::shared().stop(); };
    s.prepareRecording = [](int displayIndex, const QRectF& rect, const std::optional<QString>& sourceApp) {
        const QList<Screen> screens = Screens::list();
        if (displayIndex >= 0 && displayIndex < screens.size())
            RecordingController::shared().prepare(screens[displayIndex], rect, sourceApp);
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
    s.startDetached = &startOutlivingProcess;
    return s;
}

} // namespace kivano
