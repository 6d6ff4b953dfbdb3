#pragma once

#include "app/recording/RecordingController.h"
#include "core/CaptureMode.h"
#include "core/CustomHotkeys.h"
#include "core/DesktopChannel.h"
#include "core/HotkeyAssignments.h"
#include "core/KeyCombo.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace kivano {

class UpdateController;

// What the application shell asks of the other subsystems. `standard()` wires the program's own
// subsystems; tests give their own functions to watch the shell call them.
struct ShellServices {
    static ShellServices standard();

    DesktopChannel channel = DesktopChannel::stable;

    // Installation, login item, updates, usage statistics.
    // Notes whether the desktop started the program as a login item.
    std::function<void()> noteLoginItemLaunch;
    std::function<bool()> offerInstallMove;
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
    std::function<void(int days)> prune;
    std::function<bool()> restoreLastClosed;
    std::function<void()> closeAll;
    std::function<void()> openCapturesFolder;
    std::function<void()> startTrackingOtherApps;
    std::function<void()> yieldIfActiveWithoutWindows;
    std::function<void(const QString& text, const QString& symbol, double seconds)> toast;

    // Screen capture.
    std::function<bool()> screenRecordingGranted;
    std::function<void(CaptureMode)> capture;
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
    std::function<bool()> quickLookShowing;
    std::function<void()> removeLinkPreviews;

    // Recording.
    std::function<RecordingController::Phase()> recordingPhase;
    std::function<void()> beginCountdown;
    std::function<void()> togglePause;
    std::function<void()> cancelRecording;
    std::function<void()> stopRecording;

    // Windows and URL commands.
    std::function<void()> showHistory;
    std::function<void()> showSettings;
    std::function<void(const QUrl&)> handleURL;

    // The assignments of the moment, read afresh from the settings.
    HotkeyAssignments assignments() const;
};

} // namespace kivano
