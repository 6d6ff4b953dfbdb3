#include "app/shell/ShellServices.h"

#include "app/capture/CaptureService.h"
#include "app/capture/DesktopCover.h"
#include "app/history/HistoryWindowController.h"
#include "app/install/LoginItemPrompts.h"
#include "app/install/UpdateController.h"
#include "app/recording/RecordingController.h"
#include "app/recording/RecordingDelivery.h"
#include "app/shell/URLCommand.h"
#include "app/stack/ItemActions.h"
#include "app/stack/StackController.h"
#include "app/store/CaptureStore.h"
#include "app/services/FocusRestorer.h"
#include "app/services/Settings.h"
#include "app/services/SingleInstance.h"
#include "app/services/Toast.h"
#include "core/HotkeyAction.h"
#include "platform/bundle/Bundle.h"
#include "platform/log/Log.h"
#include "platform/x11/X11.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace kivano {

namespace {

// Logs a call whose subsystem is not in the program yet.
std::function<void()> notBuilt(const char* what)
{
    return [what] { qCInfo(Log::app) << what << "is not available in this build"; };
}

} // namespace

HotkeyAssignments ShellServices::assignments() const
{
    return HotkeyActions::assignments(customHotkeys(), channel, hotkeyPreset());
}

ShellServices ShellServices::standard()
{
    ShellServices s;
    s.channel = DesktopChannel(Bundle::identifier());

    s.noteLoginItemLaunch = &LoginItemPrompts::noteLaunch;
    // The install mover comes with installation; until then nothing is offered.
    s.offerInstallMove = [] { return false; };
    // Builds from source send no usage statistics.
    s.startTelemetry = [] {};
    s.endTelemetry = [] {};
    s.makeUpdates = &UpdateController::make;
    s.welcome = &LoginItemPrompts::welcome;
    s.countLaunch = &LoginItemPrompts::countLaunch;

    s.claimSingleInstance = [] { SingleInstance::claim(Bundle::identifier()); };
    s.historyDays = [] { return qint64(Settings::shared().historyDays()); };
    s.customHotkeys = [] { return Settings::shared().customHotkeys(); };
    s.hotkeyPreset = [] {
        return std::optional(Settings::shared().hotkeyPreset() == HotkeyPreset::optionShift ? QStringLiteral("optionShift")
                                                                                           : QStringLiteral("standard"));
    };
    s.stackCount = [] { return int(CaptureStore::shared().stackItems().size()); };
    s.removeTemporaryFiles = [] {
        CaptureStore::shared().removeTemporaryFiles();
        // Recordings cut off by a crash become captures again.
        RecordingDelivery::recover(RecordingDelivery::Services::standard(CaptureStore::shared()));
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

    // Nothing to grant on X11: the screen can be read whenever the display can be reached.
    s.screenRecordingGranted = [] { return X11::connection() != nullptr; };
    s.capture = [](CaptureMode mode) { CaptureService::shared().capture(mode); };
    s.desktopIconsHidden = [] { return DesktopCover::shared().isManuallyHidden(); };
    s.toggleDesktopIcons = [] { DesktopCover::shared().toggleManual(); };

    s.reloadStack = [](bool animated) { StackController::shared().reload(animated); };
    s.stackHidden = [] { return StackController::shared().isUserHidden(); };
    s.toggleStack = [] {
        StackController& stack = StackController::shared();
        stack.setUserHidden(!stack.isUserHidden());
    };
    // No card has keys of its own until the hover shortcuts exist.
    s.performCardAction = [](const KeyCombo&) { return false; };
    s.openImages = [](const QList<QUrl>& files) {
        ItemActions::shared().openImages(files, ImageImport::OpenRoute::finder,
                                         QCoreApplication::translate("AppDelegate", "파일"), true);
    };
    s.openImagePanel = [] { ItemActions::shared().openImagePanel(); };
    s.addClipboard = [] { ItemActions::shared().addClipboard(); };
    // The program has no preview panel yet, so nothing is showing and no link preview is left.
    s.quickLookShowing = [] { return false; };
    s.removeLinkPreviews = [] {};

    s.recordingPhase = [] { return RecordingController::shared().phase(); };
    s.beginCountdown = [] { RecordingController::shared().beginCountdown(); };
    s.togglePause = [] { RecordingController::shared().togglePause(); };
    s.cancelRecording = [] { RecordingController::shared().cancel(); };
    s.stopRecording = [] { RecordingController::shared().stop(); };

    s.showHistory = [] { HistoryWindowController::shared().show(); };
    s.showSettings = notBuilt("settings window");
    s.handleURL = &URLCommand::handle;
    return s;
}

} // namespace kivano
