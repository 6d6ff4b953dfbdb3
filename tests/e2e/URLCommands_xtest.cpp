#include "RunningKivano.h"
#include "core/install/DesktopEntry.h"
#include "support/TempHome.h"
#include "support/X11Probe.h"
#include "support/XSession.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QScreen>
#include <gtest/gtest.h>
#include <iostream>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace kivano::test;

namespace {

constexpr int kPanelWidth = 400;

// ASSERT_EQ returns from the enclosing function, so this has to be void. A failure marks the test
// as failed but leaves only this helper; the caller carries on.
void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(runTool(QStringList{"xdotool"} + arguments).exitCode, 0) << arguments.join(' ').toStdString();
}

// The consent panel of the program: its one visible window as wide as the panel.
std::optional<QRect> consentPanel(qint64 pid)
{
    for (const QRect& rect : visibleWindowFrames(pid))
        if (rect.width() == kPanelWidth)
            return rect;
    return std::nullopt;
}

void click(QPoint point)
{
    xdotool({"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"});
}

// The panel's controls, from its layout: insets 20 at the sides and 14 at the bottom, the
// 32-point button row, 14 above it the checkbox.
QPoint allowButton(const QRect& panel)
{
    // Aims 30 inside the button's right edge and at half the row's height. For a panel with left
    // 760 and width 400, right() is 1159, so x is 1109.
    return {panel.right() - 20 - 30, panel.bottom() - 14 - 16};
}
QPoint denyButton(const QRect& panel)
{
    // Steps a further 84 + 8 to the left of the allow button's point, past that button and the
    // gap: x is 1017 for the same panel.
    return {panel.right() - 20 - 84 - 8 - 30, panel.bottom() - 14 - 16};
}
QPoint rememberBox(const QRect& panel)
{
    // Counts up from the bottom: inset 14, button row 32, gap 14, then 10 into the checkbox line,
    // 70 in all.
    return {panel.left() + 20 + 8, panel.bottom() - 14 - 32 - 14 - 10};
}

// An unreadable file gives a null value, a missing key or broken JSON an undefined one; neither
// equals an expected array.
QJsonValue storedValue(const TempHome& home, const char* key)
{
    QFile file(home.configHome() + "/ai.tamberlin.kivano.json");
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(key);
}

} // namespace

TEST(URLCommandsX, SensitiveCommandAsksWithoutTakingTheFocusAndRunsOnlyWhenAllowed)
{
    startXApplication({.width = 1920, .windowManager = true});
    TempHome home;
    X11Probe probe;
    // Another client's window holds the focus first, so a panel that took it would change
    // activeWindow().
    ForeignWindow front;
    ASSERT_TRUE(front.activate(probe));

    // The first launch asks too, once launching has finished.
    RunningKivano kivano({"--", "kivano://capture-fullscreen"});
    ASSERT_TRUE(kivano.waitForLog("url command needs consent: capture-fullscreen")) << kivano.log().toStdString();
    std::optional<QRect> panel;
    ASSERT_TRUE(waitUntil([&] { return (panel = consentPanel(kivano.pid())).has_value(); }));
    EXPECT_EQ(panel->top(), 18);
    // Centred on the 1920 wide screen: (1920 - 400) / 2 = 760.
    EXPECT_EQ(panel->left(), 760);
    // The condition is never true, so this is a plain 300 ms pause and its result is ignored.
    waitUntil([] { return false; }, 300); // let it paint
    const QString shot = outputFolder("URLCommandsX") + "/consent-panel.png";
    ASSERT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(shot));
    std::cout << "screenshot: " << shot.toStdString() << std::endl;
    EXPECT_EQ(probe.activeWindow(), front.id());

    click(denyButton(*panel));
    ASSERT_TRUE(kivano.waitForLog("url command consent: denied"));
    EXPECT_EQ(probe.activeWindow(), front.id()) << "the first click acted without taking the focus";
    // The consent request logs "url command needs consent: ...", which does not contain this text,
    // so only a command that ran would match.
    EXPECT_FALSE(kivano.log().contains("url command: capture-fullscreen"));
    EXPECT_EQ(capturesOnStack(home.dataHome()), 0);

    // Forwarded from a second launch: asked again; allowed and remembered this time.
    EXPECT_EQ(runSecondLaunch({"--", "kivano://capture-fullscreen"}), 0);
    ASSERT_TRUE(waitUntil([&] { return (panel = consentPanel(kivano.pid())).has_value(); }));
    // The box must be ticked first, because the click on allow answers the panel.
    click(rememberBox(*panel));
    click(allowButton(*panel));
    ASSERT_TRUE(kivano.waitForLog("url command consent: allowed"));
    ASSERT_TRUE(kivano.waitForLog("captured ")) << kivano.log().toStdString();
    EXPECT_TRUE(waitUntil([&] { return capturesOnStack(home.dataHome()) == 1; }));
    EXPECT_EQ(storedValue(home, "allowedURLCommands"), QJsonArray{"capture-fullscreen"});

    // Remembered: the next one runs without asking.
    EXPECT_EQ(runSecondLaunch({"--", "kivano://capture-fullscreen"}), 0);
    EXPECT_TRUE(waitUntil([&] { return capturesOnStack(home.dataHome()) == 2; })) << kivano.log().toStdString();
    // One request from the first launch and one from the first forwarded link; the remembered run
    // must not add a third.
    EXPECT_EQ(kivano.log().count("url command needs consent"), 2);
}

TEST(URLCommandsX, SchemeAndCommandCompareInLowerCaseAndOtherChannelsAreIgnored)
{
    startXApplication({.width = 1920, .windowManager = true});
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());

    // The marker link comes second as a fence: once it is logged, the other channel's link has had
    // its turn and its absence from the log means something.
    EXPECT_EQ(runSecondLaunch({"--", "kivano-beta://capture-area", "kivano://marker"}), 0);
    ASSERT_TRUE(kivano.waitForLog("url command: marker"));
    EXPECT_FALSE(kivano.log().contains("capture-area"));
    EXPECT_FALSE(keyboardIsGrabbed());

    EXPECT_EQ(runSecondLaunch({"--", "KIVANO://Capture-Area"}), 0);
    // The area selection grabs the keyboard, which shows that the mixed-case link ran; Escape then
    // has to release it.
    EXPECT_TRUE(waitUntil(keyboardIsGrabbed)) << kivano.log().toStdString();
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitUntil([] { return !keyboardIsGrabbed(); }));
}

TEST(URLCommandsX, DesktopEntriesReachTheRunningCopyWithoutADesktop)
{
    startXApplication({.width = 1280, .windowManager = true});
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    // Must come before xdg-open, which finds the scheme's handler through the installed entries.
    const ToolResult installed = runTool({KIVANO_TEST_SOURCE_DIR "/../scripts/install-desktop-entry", KIVANO_TEST_BINARY_DIR});
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();

    // No desktop named: xdg-open runs the entry's Exec line by itself.
    const QStringList withoutDesktop = {"env", "-u", "XDG_CURRENT_DESKTOP", "-u", "DESKTOP_SESSION", "-u",
                                        "XDG_SESSION_DESKTOP", "-u", "KDE_FULL_SESSION", "-u", "GNOME_DESKTOP_SESSION_ID"};
    // env -u removes the variables by which xdg-open would recognise a desktop and hand the link
    // to that desktop's own opener.
    const ToolResult opened = runTool(withoutDesktop + QStringList{"xdg-open", "kivano://restore"});
    EXPECT_EQ(opened.exitCode, 0) << opened.output.toStdString();
    EXPECT_TRUE(kivano.waitForLog("url command: restore")) << kivano.log().toStdString();

    // A program in a folder whose name the entry must quote or escape, as the menu entry written
    // after a move names it: a desktop's launcher still starts it.
    const char* const folders[] = {"with blank", "say \"hi\"", "$HOME", "100%"};
    // The index numbers both entry and marker, so a log line from one folder cannot satisfy the
    // wait for the next. The bound must match the length of the folder list.
    for (int i = 0; i < 4; ++i) {
        const QString folder = home.path() + "/" + folders[i] + "/bin";
        ASSERT_TRUE(QDir().mkpath(folder));
        // A hard link gives the program another path without copying it, but works only within one
        // file system.
        ASSERT_EQ(::link(QFile::encodeName(RunningKivano::program()).constData(),
                         QFile::encodeName(folder + "/kivano").constData()),
                  0);
        const QString entry = home.path() + QString("/entry%1.desktop").arg(i);
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // %U is added outside execValue because it must remain a field code that gio replaces with
        // the link, while the percent sign in "100%" must be taken literally.
        file.write("[Desktop Entry]\nType=Application\nName=Kivano\nExec="
                   + kivano::DesktopEntry::execValue({folder + "/kivano", "--"}).toUtf8() + " %U\n");
        // Closing flushes the entry to disk before gio reads it.
        file.close();
        const QString marker = QString("kivano://marker%1").arg(i);
        const ToolResult launched = runTool({"gio", "launch", entry, marker});
        EXPECT_EQ(launched.exitCode, 0) << folders[i] << launched.output.toStdString();
        EXPECT_TRUE(kivano.waitForLog(QString("url command: marker%1").arg(i).toUtf8())) << folders[i];
    }
}
