#pragma once

#include "app/install/UpdateController.h"
#include "app/shell/AppDelegate.h"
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
    TempHome home;
    QStringList calls;
    FakeKeyGrabber* grabber = new FakeKeyGrabber;
    HotKeyCenter center{std::unique_ptr<KeyGrabber>(grabber)};

    // What the fake services answer.
    bool installMoves = false;
    qint64 historyDays = 7;
    CustomHotkeys custom;
    std::optional<QString> preset;
    DesktopChannel channel = DesktopChannel::stable;
    int stackCount = 0;
    bool restoreResult = true;
    bool stackHidden = false;
    bool desktopHidden = false;
    bool quickLookShowing = false;
    bool cardTakesKey = false;
    RecordingController::Phase phase = RecordingController::Phase::idle;
    std::shared_ptr<UpdateController> updates;

    ShellServices services();
    std::unique_ptr<AppDelegate> makeDelegate() { return std::make_unique<AppDelegate>(services(), center); }
};

inline ShellServices ShellFixture::services()
{
    ShellServices s;
    const auto note = [this](const QString& name) { return [this, name] { calls << name; }; };
    s.channel = channel;
    s.noteLoginItemLaunch = note("noteLoginItemLaunch");
    s.offerInstallMove = [this] {
        calls << "offerInstallMove";
        return installMoves;
    };
    s.startTelemetry = note("startTelemetry");
    s.endTelemetry = note("endTelemetry");
    s.makeUpdates = [this] {
        calls << "makeUpdates";
        return updates;
    };
    s.welcome = [this](const std::function<void()>& toast) {
        calls << "welcome";
        toast();
        return false;
    };
    s.countLaunch = [this](bool shown) { calls << QString("countLaunch %1").arg(shown); };
    s.claimSingleInstance = [this](const QList<QUrl>&) { calls << "claimSingleInstance"; };
    s.historyDays = [this] { return historyDays; };
    s.customHotkeys = [this] { return custom; };
    s.hotkeyPreset = [this] { return preset; };
    s.stackCount = [this] { return stackCount; };
    s.removeTemporaryFiles = note("removeTemporaryFiles");
    s.prune = [this](int days) { calls << QString("prune %1").arg(days); };
    s.restoreLastClosed = [this] {
        calls << "restoreLastClosed";
        return restoreResult;
    };
    s.closeAll = note("closeAll");
    s.openCapturesFolder = note("openCapturesFolder");
    s.startTrackingOtherApps = note("startTrackingOtherApps");
    s.yieldIfActiveWithoutWindows = note("yieldIfActiveWithoutWindows");
    s.toast = [this](const QString& text, const QString& symbol, double seconds) {
        calls << QString("toast %1|%2|%3").arg(text, symbol).arg(seconds);
    };
    s.screenRecordingGranted = [this] {
        calls << "screenRecordingGranted";
        return true;
    };
    s.capture = [this](CaptureMode mode) { calls << QString("capture %1").arg(int(mode)); };
    s.desktopIconsHidden = [this] { return desktopHidden; };
    s.toggleDesktopIcons = note("toggleDesktopIcons");
    s.reloadStack = [this](bool animated) {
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
    s.quickLookShowing = [this] { return quickLookShowing; };
    s.removeLinkPreviews = note("removeLinkPreviews");
    s.recordingPhase = [this] { return phase; };
    s.beginCountdown = note("beginCountdown");
    s.togglePause = note("togglePause");
    s.cancelRecording = note("cancelRecording");
    s.stopRecording = note("stopRecording");
    s.showHistory = note("showHistory");
    s.showSettings = note("showSettings");
    s.handleURL = [this](const QUrl& url) { calls << "handleURL " + url.toString(); };
    return s;
}

} // namespace kivano::test
