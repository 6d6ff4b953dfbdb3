/*
 * Binds the services the settings model works through to the running program's shared objects.
 * Most entries are functions rather than values, so a section that reads again gets the state of
 * that moment. The bundle information, the product name and the folder presets are taken once,
 * when the environment is built. The entries that go through the application delegate cope with
 * there being none: the lists come back empty and the recording calls do nothing.
 */
#include "app/settings/SettingsModel.h"

#include "app/install/LoginItems.h"
#include "app/install/Telemetry.h"
#include "app/services/LocalizationTable.h"
#include "app/services/Settings.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/Relaunch.h"
#include "app/shell/ShortcutTakeover.h"
#include "app/shell/URLCommandConsentPanel.h"
#include "app/store/CaptureStore.h"
#include "core/store/DesktopChannel.h"
#include "platform/bundle/AppIdentity.h"
#include "platform/bundle/Bundle.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/notifications/NotificationCenter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

namespace kivano {

namespace {

// Above every identifier the program registers; held only for the moment of a probe.
constexpr quint32 kProbeHotkeyID = 0xFFFF0000;

double monotonicSeconds()
{
    // The timer starts on the first call and runs on from there, so only the difference between
    // two readings means anything. 1,500,000,000 ns after the start reads as 1.5.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

QList<SettingsRules::Folder> presetFolders()
{
    // Only paths are put together here, no folder is created: with pictures in /home/u/Pictures
    // the third preset is /home/u/Pictures/Kivano.
    const auto folder = [](QStandardPaths::StandardLocation location) {
        return QStandardPaths::writableLocation(location);
    };
    return {
        {QCoreApplication::translate("Settings", "데스크탑"), folder(QStandardPaths::DesktopLocation)},
        {QCoreApplication::translate("Settings", "다운로드"), folder(QStandardPaths::DownloadLocation)},
        {QCoreApplication::translate("Settings", "사진/Kivano"), folder(QStandardPaths::PicturesLocation) + "/Kivano"},
    };
}

// While a key is recorded the program holds none of its action keys, so a grab refused now
// means another program holds the combination.
bool heldByAnotherProgram(const Hotkey& hotkey)
{
    HotKeyCenter& center = HotKeyCenter::shared();
    if (!center.registerHotKey(kProbeHotkeyID, hotkey.keyCode, hotkey.modifiers, true, [] {}))
        return true;
    // Success means the probe itself now holds the combination. It is given back before answering,
    // or the program would keep a grab with an empty handler that could stand in the way of the
    // key being recorded.
    center.unregister(kProbeHotkeyID);
    return false;
}

QList<HotkeyAction> delegateList(const QList<HotkeyAction>& (ActionHotkeys::*list)() const)
{
    // The member pointer lets both hot-key lists share this one null check, and the list is
    // returned by value.
    AppDelegate* delegate = AppDelegate::shared();
    return delegate ? (delegate->hotkeys().*list)() : QList<HotkeyAction>();
}

} // namespace

SettingsModel::Environment SettingsModel::Environment::standard()
{
    Environment e;
    e.settings = &Settings::shared();
    e.notifications = &NotificationCenter::defaultCenter();
    e.clock = &monotonicSeconds;
    e.prune = [](int days) { CaptureStore::shared().prune(days); };
    e.recordingPhase = [] { return RecordingController::shared().phase(); };
    e.shownLanguage = &LocalizationTable::shown;
    e.relaunch = [] { Relaunch::now(); };
    e.loginItems = &LoginItems::shared();
    e.statisticsAvailability = &Telemetry::availability;
    e.statisticsSession = &Telemetry::session;
    e.setSendingStatistics = &Telemetry::setSending;
    e.bundleInfo = Bundle::info();
    e.productName = AppIdentity::productName();
    e.folderPresets = presetFolders();
    e.urlCommandTitle = &URLCommandConsentPanel::title;
    // The preset is read on each call, so a new choice shows in the next assignments. The custom
    // keys come from the caller and need not be the stored ones.
    e.assignments = [](const CustomHotkeys& custom) {
        return HotkeyActions::assignments(custom, DesktopChannel(Bundle::identifier()),
                                          rawValue(Settings::shared().hotkeyPreset()));
    };
    e.beginHotkeyRecording = [] {
        if (AppDelegate* delegate = AppDelegate::shared())
            delegate->hotkeys().beginHotkeyRecording();
    };
    // Passed on only while a recording is under way, so a second end, or one without a beginning,
    // does nothing.
    e.endHotkeyRecording = [] {
        AppDelegate* delegate = AppDelegate::shared();
        if (delegate && delegate->hotkeys().isRecordingHotkey())
            delegate->hotkeys().endHotkeyRecording();
    };
    e.failedHotkeys = [] { return delegateList(&ActionHotkeys::failedHotkeys); };
    e.conflictedHotkeys = [] { return delegateList(&ActionHotkeys::conflictedHotkeys); };
    e.systemHotkeys = [] { return ShortcutTakeover::shared().enabledSystemHotkeys(); };
    e.screenshotHotkeys = [] { return ShortcutTakeover::shared().screenshotHotkeys(); };
    e.heldElsewhere = &heldByAnotherProgram;
    e.beep = &QApplication::beep;
    return e;
}

} // namespace kivano
