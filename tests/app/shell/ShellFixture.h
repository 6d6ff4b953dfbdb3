/*
 * Builds the shell on fakes, so that tests can drive it and read off what it did. Each hooks
 * function fills one struct with lambdas that capture the fixture; services() joins the structs
 * and makeDelegate() hands them to a real delegate. Actions append a line to calls, while plain
 * queries such as historyDays answer silently from a field. A test sets the fields, triggers
 * something and compares calls with an expected list, so the wording and order of the log lines
 * matter to the tests. The hooks point into the fixture and must not be used after it.
 */
#pragma once

#include "app/install/UpdateController.h"
#include "app/services/BusyState.h"
#include "app/services/EditorRegistry.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/QuitGuard.h"
#include "app/shell/ShellServices.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "support/FakeKeyGrabber.h"
#include "support/QtPrinters.h"
#include "support/TempHome.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace kivano::test {

// An application delegate over services that record every call by name, and a hot-key centre
// over a fake grabber.
struct ShellFixture : ::testing::Test {
    // Declared first, so it is set up before the other members and torn down after them.
    TempHome home;
    QStringList calls;
    // center owns the grabber; this pointer only looks at it, and has to be declared ahead of
    // center, which takes it over.
    FakeKeyGrabber* grabber = new FakeKeyGrabber;
    HotKeyCenter center{std::unique_ptr<KeyGrabber>(grabber)};

    // What the fake services answer.
    bool installMoves = false;
    qint64 historyDays = 7;
    CustomHotkeys custom;
    std::optional<QString> preset;
    // Copied when settingsHooks() runs, unlike the fields that the lambdas read later, so it must
    // be set before services().
    DesktopChannel channel = DesktopChannel::stable;
    int stackCount = 0;
    bool restoreResult = true;
    bool stackHidden = false;
    bool desktopHidden = false;
    bool quickLookShowing = false;
    bool cardTakesKey = false;
    RecordingController::Phase phase = RecordingController::Phase::idle;
    std::shared_ptr<UpdateController> updates;
    bool captureBusy = false;
    QList<double> screenHeights = {900};
    QList<CaptureItem> stackItems;
    QList<QUuid> trimmable;
    QList<CaptureItem> imported;
    QStringList allowed;
    bool consentPanelOpen = false;
    // The answer of the last consent asked for.
    std::function<void(bool allow, bool remember)> answer;
    bool annotationEditorsClose = true;
    bool trimEditorsClose = true;
    std::optional<QString> startError;
    EditorRegistry annotationEditors;
    EditorRegistry trimEditors;
    // Native window ids, front to back, as the quit guard gets them.
    QList<quint32> stacking;
    // Declared after the two registries and stacking, on which it works.
    QuitGuard quitGuard{{annotationEditors, trimEditors, [this] { return stacking; }}};
    // Set by observeActivations; calling it plays an activation.
    std::function<void()> activated;
    BusyState busy;

    // A hook that records its name.
    std::function<void()> note(const QString& name)
    {
        return [this, name] { calls << name; };
    }
    // A hook that records its name and answers what `answer` holds at the time of the call.
    template <typename T>
    std::function<T()> note(const QString& name, const T& answer)
    {
        // The answer is captured by reference: it must be a fixture field, not a temporary, which
        // would be gone before the hook runs. In return, a test may change trimEditorsClose after
        // the hooks exist.
        return [this, name, &answer] {
            calls << name;
            return answer;
        };
    }

    // The groups a test may leave out; settings, store, desktop, windows and quit are always
    // filled.
    enum class Group { capture, recording, stack, install };
    // The shell's own groups and those named; a call into another group throws.
    ShellServices services(const QList<Group>& groups = {Group::capture, Group::recording, Group::stack,
                                                         Group::install});
    SettingsHooks settingsHooks();
    StoreHooks storeHooks();
    DesktopHooks desktopHooks();
    WindowHooks windowHooks();
    QuitHooks quitHooks();
    CaptureHooks captureHooks();
    RecordingHooks recordingHooks();
    StackHooks stackHooks();
    InstallHooks installHooks();
    // Takes the default groups, so none is left out. The delegate works on the fixture's own
    // center and busy and must not outlive them.
    std::unique_ptr<AppDelegate> makeDelegate() { return std::make_unique<AppDelegate>(services(), center, busy); }
};

// The definitions are inline because several test sources include this header.
inline SettingsHooks ShellFixture::settingsHooks()
{
    SettingsHooks s;
    s.channel = channel;
    s.historyDays = [this] { return historyDays; };
    s.customHotkeys = [this] { return custom; };
    s.hotkeyPreset = [this] { return preset; };
    s.allowedURLCommands = [this] { return allowed; };
    s.setAllowedURLCommands = [this](const QStringList& list) {
        calls << "setAllowedURLCommands " + list.join(',');
        // Stored as well as logged, so the next allowedURLCommands query returns the new list.
        allowed = list;
    };
    return s;
}

inline StoreHooks ShellFixture::storeHooks()
{
    StoreHooks s;
    s.stackCount = [this] { return stackCount; };
    s.removeTemporaryFiles = note("removeTemporaryFiles");
    s.adoptUnindexedCaptures = note("adoptUnindexedCaptures");
    s.prune = [this](int days) { calls << QString("prune %1").arg(days); };
    s.restoreLastClosed = note("restoreLastClosed", restoreResult);
    s.closeAll = note("closeAll");
    s.openCapturesFolder = note("openCapturesFolder");
    return s;
}

inline DesktopHooks ShellFixture::desktopHooks()
{
    DesktopHooks s;
    s.claimSingleInstance = [this](const QList<QUrl>&) { calls << "claimSingleInstance"; };
    s.startTrackingOtherApps = note("startTrackingOtherApps");
    s.yieldIfActiveWithoutWindows = note("yieldIfActiveWithoutWindows");
    s.claimSystemShortcuts = [this](const QList<KeyCombo>& combos) {
        // Only the number is logged; an empty list gives claimSystemShortcuts 0, which the quit
        // tests expect.
        calls << QString("claimSystemShortcuts %1").arg(combos.size());
    };
    s.claimAllSystemShortcuts = note("claimAllSystemShortcuts");
    // Keeps only the latest callback.
    s.observeActivations = [this](QObject*, std::function<void()> callback) { activated = std::move(callback); };
    return s;
}

inline WindowHooks ShellFixture::windowHooks()
{
    WindowHooks s;
    s.toast = [this](const QString& text, const QString& symbol, double seconds) {
        // Text, symbol and seconds are joined by |; 3.0 seconds is written as 3.
        calls << QString("toast %1|%2|%3").arg(text, symbol).arg(seconds);
    };
    s.showHistory = note("showHistory");
    s.showSettings = [this](std::optional<SettingsSection> section) {
        calls << (section ? "showSettings " + SettingsSections::rawValue(*section) : QStringLiteral("showSettings"));
    };
    s.handleURL = [this](const QUrl& url) { calls << "handleURL " + url.toString(); };
    s.popUpStatusMenu = note("popUpStatusMenu");
    s.askConsent = [this](const QString& command, const QUrl&, std::function<void(bool, bool)> onAnswer) {
        // One panel at a time: a second request is logged as refused, returns false and its
        // callback is not kept.
        if (consentPanelOpen) {
            calls << "askConsent refused " + command;
            return false;
        }
        calls << "askConsent " + command;
        consentPanelOpen = true;
        // A test calls answer to play the user's choice, which closes the panel and passes both
        // flags on.
        answer = [this, onAnswer](bool allow, bool remember) {
            consentPanelOpen = false;
            onAnswer(allow, remember);
        };
        return true;
    };
    return s;
}

inline QuitHooks ShellFixture::quitHooks()
{
    QuitHooks s;
    s.quitGuard = &quitGuard;
    s.closeAnnotationEditors = note("closeAnnotationEditors", annotationEditorsClose);
    s.closeTrimEditors = note("closeTrimEditors", trimEditorsClose);
    s.startDetached = [this](const QString& program, const QStringList& arguments) {
        // Skips the first two arguments, for the shell helper -c and the whole script: -c, script,
        // kivano-relaunch, 4242 is logged as startDetached /bin/sh kivano-relaunch 4242.
        calls << "startDetached " + program + " " + arguments.mid(2).join(' ');
        // No value means the start succeeded; a text is the error.
        return startError;
    };
    return s;
}

inline CaptureHooks ShellFixture::captureHooks()
{
    CaptureHooks s;
    s.screenRecordingGranted = [this] {
        // The two permission hooks are logged although they only answer, so their place in the
        // order can be checked; both always grant.
        calls << "screenRecordingGranted";
        return true;
    };
    s.capture = [this](CaptureMode mode) { calls << QString("capture %1").arg(int(mode)); };
    s.captureBusy = [this] { return captureBusy; };
    s.ensureScreenPermission = [this] {
        calls << "ensureScreenPermission";
        return true;
    };
    s.screenHeights = [this] { return screenHeights; };
    s.drainPendingSaves = note("drainPendingSaves");
    s.desktopIconsHidden = [this] { return desktopHidden; };
    s.toggleDesktopIcons = note("toggleDesktopIcons");
    return s;
}

inline RecordingHooks ShellFixture::recordingHooks()
{
    RecordingHooks s;
    s.recordingPhase = [this] { return phase; };
    s.beginCountdown = note("beginCountdown");
    s.togglePause = note("togglePause");
    s.cancelRecording = note("cancelRecording");
    s.stopRecording = note("stopRecording");
    // Logged as endRecordingForQuit, not under the field's name.
    s.endForQuit = note("endRecordingForQuit");
    s.prepareRecording = [this](int display, const QRectF& rect, const std::optional<QString>& sourceApp) {
        // Display 1 with a 300 by 200 rectangle at 10,20 and no source gives prepareRecording 1
        // 10,20 300x200 from no application.
        calls << QString("prepareRecording %1 %2,%3 %4x%5 from %6")
                     .arg(display)
                     .arg(rect.x())
                     .arg(rect.y())
                     .arg(rect.width())
                     .arg(rect.height())
                     .arg(sourceApp.value_or("no application"));
    };
    return s;
}

inline StackHooks ShellFixture::stackHooks()
{
    StackHooks s;
    s.reloadStack = [this](bool animated) {
        // The number of grabs at this moment shows whether hot keys were already registered when
        // the stack was reloaded.
        calls << QString("reloadStack %1 grabs=%2").arg(animated).arg(grabber->grabbed.size());
    };
    s.stackHidden = [this] { return stackHidden; };
    s.toggleStack = note("toggleStack");
    s.performCardAction = [this](const KeyCombo& combo) {
        calls << QString("performCardAction %1").arg(combo.keyCode);
        return cardTakesKey;
    };
    s.openImages = [this](const QList<QUrl>& files) {
        QStringList paths;
        for (const QUrl& url : files)
            paths << url.toLocalFile();
        calls << "openImages " + paths.join(',');
    };
    s.openImagePanel = note("openImagePanel");
    s.addClipboard = note("addClipboard");
    s.stackItems = [this] { return stackItems; };
    s.canTrim = [this](const CaptureItem& item) { return trimmable.contains(item.id); };
    s.importImages = [this](const QList<QUrl>& files, ImageImport::OpenRoute route, const QString& source) {
        // Only the first file is logged, so the list must not be empty.
        calls << QString("importImages %1 route=%2 source=%3").arg(files.first().toLocalFile()).arg(int(route)).arg(source);
        return imported;
    };
    s.reportImportFailure = [this](ImageImport::Failure failure) {
        calls << QString("reportImportFailure %1").arg(int(failure));
    };
    s.edit = [this](const QUuid& id) { calls << "edit " + CaptureItem::uuidText(id); };
    s.quickLookShowing = [this] { return quickLookShowing; };
    s.removeLinkPreviews = note("removeLinkPreviews");
    return s;
}

inline InstallHooks ShellFixture::installHooks()
{
    InstallHooks s;
    s.noteLoginItemLaunch = note("noteLoginItemLaunch");
    s.offerInstallMove = note("offerInstallMove", installMoves);
    s.cleanUpStaleInstalls = note("cleanUpStaleInstalls");
    s.startTelemetry = note("startTelemetry");
    s.endTelemetry = note("endTelemetry");
    // Null unless a test sets updates.
    s.makeUpdates = note("makeUpdates", updates);
    // Calls toast at once, so whatever that logs follows directly after welcome, and returns
    // false.
    s.welcome = [this](const std::function<void()>& toast) {
        calls << "welcome";
        toast();
        return false;
    };
    // The bool is written as 1 or 0.
    s.countLaunch = [this](bool shown) { calls << QString("countLaunch %1").arg(shown); };
    s.markRelaunching = note("markRelaunching");
    return s;
}

inline ShellServices ShellFixture::services(const QList<Group>& groups)
{
    ShellServices s;
    s.settings = settingsHooks();
    s.store = storeHooks();
    s.desktop = desktopHooks();
    s.windows = windowHooks();
    s.quit = quitHooks();
    // Hooks of a group not asked for stay empty, so an unexpected call fails loudly instead of
    // passing unseen.
    if (groups.contains(Group::capture))
        s.capture = captureHooks();
    if (groups.contains(Group::recording))
        s.recording = recordingHooks();
    if (groups.contains(Group::stack))
        s.stack = stackHooks();
    if (groups.contains(Group::install))
        s.install = installHooks();
    return s;
}

} // namespace kivano::test
