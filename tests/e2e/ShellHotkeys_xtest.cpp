/*
 * Presses the program's global keys and its tray item and checks what follows: the grabbed
 * keyboard shows that the overlay is open, the log and the stack show that a picture was stored.
 * The tests poll where there is a state to wait for; settle() covers the stretches in which a
 * second capture must not happen.
 */
#include "RunningKivano.h"
#include "StatusNotifier.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QFile>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace kivano::test;

namespace {

void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(runTool(QStringList{"xdotool"} + arguments).exitCode, 0);
}

// The condition never holds, so this waits out the full time and the result is of no interest.
void settle(int ms)
{
    waitUntil([] { return false; }, ms);
}

} // namespace

TEST(ShellHotkeys, AreaKeyOpensTheOverlayAndADragStoresACardOnTheStack)
{
    startXApplication({.width = 1920, .windowManager = true});
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    // The first launch's welcome toast may still be showing; the card is what comes next.
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) == 0; }));

    xdotool({"key", "ctrl+shift+4"});
    ASSERT_TRUE(waitUntil(keyboardIsGrabbed)) << kivano.log().toStdString();
    xdotool({"mousemove", "300", "200", "mousedown", "1"});
    xdotool({"mousemove", "500", "350", "mousemove", "700", "500", "mouseup", "1"});
    ASSERT_TRUE(kivano.waitForLog("captured ")) << kivano.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return capturesOnStack(home.dataHome()) == 1; }));
    EXPECT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) > 0; })) << "the card slides in";
    EXPECT_FALSE(keyboardIsGrabbed());
}

TEST(ShellHotkeys, HeldFullScreenKeyCapturesOnceWithNumLockOn)
{
    startXApplication({.width = 1920, .windowManager = true});
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    xdotool({"key", "Num_Lock"});
    // X matches a key grab on the exact modifiers, and Num Lock counts as one, so the key has to
    // be grabbed with it as well. Holding the key for 1500 ms brings in auto-repeat, and the
    // repeats must not capture again.
    xdotool({"keydown", "ctrl+shift+3"});
    settle(1500);
    xdotool({"keyup", "ctrl+shift+3"});
    ASSERT_TRUE(kivano.waitForLog("captured ")) << kivano.log().toStdString();
    // Leaves time for a wrong second capture to reach the log before the lines are counted.
    settle(800);
    EXPECT_EQ(kivano.log().count("captured "), 1);
    EXPECT_EQ(capturesOnStack(home.dataHome()), 1);
}

TEST(ShellHotkeys, TrayAreaItemOpensTheOverlay)
{
    startXApplication({.width = 1920, .windowManager = true, .dbus = true});
    TempHome home;
    const QString ready = home.path() + "/watcher";
    xSession().spawn({KIVANO_TEST_BINARY_DIR "/tests/helpers/sni-watcher/kivano-test-sni-watcher", ready});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ready); }));
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    ASSERT_TRUE(waitUntil([] { return !registeredItems().isEmpty(); }));
    ExportedMenu menu(registeredItems().first());
    ASSERT_TRUE(menu.click(QString::fromUtf8("영역 캡처")));
    EXPECT_TRUE(waitUntil(keyboardIsGrabbed)) << kivano.log().toStdString();
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitUntil([] { return !keyboardIsGrabbed(); }));
}
