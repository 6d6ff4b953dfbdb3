#pragma once

#include "app/recording/RecordingController.h"
#include "core/store/CaptureItem.h"
#include "core/capture/CaptureMode.h"
#include "core/shell/CustomHotkeys.h"
#include "core/store/DesktopChannel.h"
#include "core/shell/HotkeyAssignments.h"
#include "core/capture/ImageImport.h"
#include "core/shell/KeyCombo.h"
#include "core/settings/SettingsSection.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace kivano {

class LoginItemPrompts;
class QuitGuard;
class UpdateController;

// What the application shell asks of the other subsystems. `standard()` wires the program's own
// subsystems; tests give their own functions to watch the shell call them.
struct ShellServices {
    static ShellServices standard(LoginItemPrompts& loginItemPrompts);

    DesktopChannel channel = DesktopChannel::stable;

    // Installation, login item, updates, usage statistics.
    // The first-run panel and the login-item offer of this run; none in tests of the shell.
    LoginItemPrompts* loginItemPrompts = nullptr;
    // Notes whether the desktop started the program as a login item.
    std::function<void()> noteLoginItemLaunch;
    std::function<bool()> offerInstallMove;
    // Clears what interrupted installs and updates left in ~/Applications; under the lock only.
    std::function<void()> cleanUpStaleInstalls;
    std::function<void()> startTelemetry;
    std::function<void()> endTelemetry;
    std::function<std::shared_ptr<UpdateController>()> makeUpdates;
    // Shows the first-run panel or runs the welcome toast; true when the panel was shown.
    std::function<bool(const std::function<void()>& welcomeToast)> welcome;
    std::function<void(bool showedFirstRunWindow)> countLaunch;

    // Store, settings and shared services.
    // Ends the process when another copy runs, handing it `request` (the items this launch was
    // given) when it listens.
    std::function<void(const QList<QUrl>& request)> claimSingleInstance;
    std::function<qint64()> historyDays;
    std::function<CustomHotkeys()> customHotkeys;
    std::function<std::optional<QString>()> hotkeyPreset;
    std::function<int()> stackCount;
    std::function<void()> removeTemporaryFiles;
    // Brings back capture files that no record names; after the index is loaded, before pruning.
    std::function<void()> adoptUnindexedCaptures;
    std::function<void(int days)> prune;
    std::function<bool()> restoreLastClosed;
    std::function<void()> closeAll;
    std::function<void()> openCapturesFolder;
    std::function<void()> startTrackingOtherApps;
    std::function<void()> yieldIfActiveWithoutWindows;
    std::function<void(const QString& text, const QString& symbol, double seconds)> toast;
    // The commands the user let run without asking again.
    std::function<QStringList()> allowedURLCommands;
    std::function<void(const QStringList&)> setAllowedURLCommands;
    // Marks the next launch as a relaunch rather than one by the user.
    std::function<void()> markRelaunching;

    // The desktop's screenshot shortcuts that clash with the registered keys are switched off;
    // those no longer clashing come back. An empty list gives every one back.
    std::function<void(const QList<KeyCombo>&)> claimSystemShortcuts;
    std::function<void()> claimAllSystemShortcuts;
    // Calls back whenever another application becomes active; `context` ends the observation.
    std::function<void(QObject* context, std::function<void()>)> observeActivations;

    // Screen capture.
    std::function<bool()> screenRecordingGranted;
    std::function<void(CaptureMode)> capture;
    // A capture, the selection overlay, the self timer or a scrolling capture is under way.
    std::function<bool()> captureBusy;
    std::function<bool()> ensureScreenPermission;
    // The heights in points of the displays in the shared monitor order.
    std::function<QList<double>()> screenHeights;
    // Waits a bounded time for captures being saved, and for opened images being synced, and
    // indexes them; before the process ends.
    std::function<void()> drainPendingSaves;
    std::function<bool()> desktopIconsHidden;
    std::function<void()> toggleDesktopIcons;

    // Stack, cards and item actions.
    std::function<void(bool animated)> reloadStack;
    std::function<bool()> stackHidden;
    std::function<void()> toggleStack;
    std::function<bool(const KeyCombo&)> performCardAction;
    std::function<void(const QList<QUrl>& files)> openImages;
    std::function<void()> openImagePanel;
    std::function<void()> addClipboard;
    std::function<QList<CaptureItem>()> stackItems;
    // Whether the capture can open in the trim editor: a video, or a GIF whose movie is kept.
    std::function<bool(const CaptureItem&)> canTrim;
    // Image files as new captures on the stack, failures reported; the new captures.
    std::function<QList<CaptureItem>(const QList<QUrl>&, ImageImport::OpenRoute, const QString& sourceApp)>
        importImages;
    std::function<void(ImageImport::Failure)> reportImportFailure;
    // Opens the capture's editor: the annotation editor for images, the trim editor for videos.
    std::function<void(const QUuid&)> edit;
    std::function<bool()> quickLookShowing;
    std::function<void()> removeLinkPreviews;

    // Recording.
    std::function<RecordingController::Phase()> recordingPhase;
    std::function<void()> beginCountdown;
    std::function<void()> togglePause;
    std::function<void()> cancelRecording;
    std::function<void()> stopRecording;
    // A region of the display at that index of the shared order, in its points from the
    // lower-left corner, with the name of the application it is recorded from, when known.
    std::function<void(int displayIndex, const QRectF&, const std::optional<QString>& sourceApp)> prepareRecording;

    // Windows and URL commands.
    std::function<void()> showHistory;
    // Shows the settings at a section; none keeps the current one.
    std::function<void(std::optional<SettingsSection>)> showSettings;
    std::function<void()> popUpStatusMenu;
    std::function<void(const QUrl&)> handleURL;
    // Shows the consent panel for a command; false when another one is open. The answer comes
    // later, once.
    std::function<bool(const QString& command, const QUrl&, std::function<void(bool allow, bool remember)>)>
        askConsent;

    // Quitting and relaunching.
    QuitGuard* quitGuard = nullptr;
    // Asks every annotation editor, then every trim editor, to close; true when none is left.
    std::function<bool()> closeAnnotationEditors;
    std::function<bool()> closeTrimEditors;
    // Starts a program that outlives this one; the error's description when it cannot start.
    std::function<std::optional<QString>(const QString& program, const QStringList& arguments)> startDetached;

    // The assignments of the moment, read afresh from the settings.
    HotkeyAssignments assignments() const;
};

} // namespace kivano
