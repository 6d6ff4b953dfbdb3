#include "RunningKivano.h"
#include "StatusNotifier.h"
#include "support/ImageFiles.h"
#include "support/TempHome.h"
#include "support/X11Probe.h"
#include "support/XSession.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QScreen>
#include <gtest/gtest.h>
#include <cstring>
#include <xcb/xcb.h>
#include <iostream>

using namespace kivano::test;

namespace {

const QString kHelpers = QStringLiteral(KIVANO_TEST_BINARY_DIR "/tests/helpers");
const QString kTitle = QString::fromUtf8("Kivano 설정");

void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(runTool(QStringList{"xdotool"} + arguments).exitCode, 0);
}

// Starts a helper program and waits for the file `ready`, the sign that it is at work. EXPECT is
// used because ASSERT cannot stand in a function that returns a value, so the pid comes back even
// after a failed wait.
pid_t startHelper(const QString& name, const QString& ready)
{
    const pid_t pid = xSession().spawn({kHelpers + "/" + name + "/kivano-test-" + name, ready});
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(ready); })) << name.toStdString();
    return pid;
}

// The settings window on screen, 0 while there is none. Its title is matched as text: a search
// pattern would meet the title's Latin-1 mangled legacy name first.
quint32 settingsWindow()
{
    // The search narrows the windows down, and the loop then compares each full title. With no
    // match the output is empty, the split gives one empty id, and the result is 0.
    const QByteArray found = runTool({"xdotool", "search", "--onlyvisible", "--name", "Kivano"}).output;
    for (const QByteArray& id : found.split('\n')) {
        if (!id.isEmpty() && QString::fromUtf8(runTool({"xdotool", "getwindowname", id}).output.trimmed()) == kTitle)
            return id.toUInt();
    }
    return 0;
}

// A line counts when "=" splits it into exactly two parts, so the blank last line is skipped.
// Missing values, as when the window has gone, read as 0 and give an empty rectangle.
QRect geometry(quint32 window)
{
    // "WINDOW=…\nX=…\nY=…\nWIDTH=…\nHEIGHT=…"
    const QByteArray out = runTool({"xdotool", "getwindowgeometry", "--shell", QString::number(window)}).output;
    QHash<QByteArray, int> values;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> pair = line.split('=');
        if (pair.size() == 2)
            values.insert(pair[0], pair[1].toInt());
    }
    return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
}

// Gives 0 when the output is no number, the same value settingsWindow() gives for no window, so
// check for 0 before comparing the two.
quint32 activeWindow()
{
    return runTool({"xdotool", "getactivewindow"}).output.trimmed().toUInt();
}

// Sends the window WM_DELETE_WINDOW, as the window manager does when its close button is clicked.
void closeWindow(quint32 window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const auto atom = [c](const char* name) {
        // The 0 after the connection is only_if_exists: an atom that nobody has interned yet is
        // created instead of coming back as none.
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_ATOM_NONE;
        free(reply);
        return value;
    };
    // The event is sent below with an empty event mask, which makes the server deliver it to the
    // client that created the window, whatever events that client selected.
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // Waits for the server to have sent it: a server that sees the connection hang up before it
    // has read a request closes the connection without it.
    free(xcb_request_check(
        c, xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event))));
    xcb_disconnect(c);
}

// Opens the shortcut section of the running copy and starts recording the area row from the
// keyboard (sidebar, preset, full-screen row, area row), as a keyboard user does.
void recordAreaRow(RunningKivano& kivano)
{
    ASSERT_EQ(runSecondLaunch({"--", "kivano://settings?section=shortcuts"}), 0);
    ASSERT_TRUE(waitUntil([] { return settingsWindow() != 0 && activeWindow() == settingsWindow(); }))
        << kivano.log().toStdString();
    // Three tabs go from the sidebar to the area row, and space starts recording. This counts on
    // the focus beginning at the sidebar, so a control added in between changes the number of
    // tabs.
    xdotool({"key", "Tab", "Tab", "Tab", "space"});
    // While a row records, the settings window holds the keyboard.
    ASSERT_TRUE(waitUntil(keyboardIsGrabbed));
}

QJsonObject storedDefaults(const TempHome& home)
{
    QFile file(home.configHome() + "/ai.tamberlin.kivano.json");
    // An unreadable or half-written file gives an empty object, so a polling caller simply tries
    // again.
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

TEST(SettingsX, TrayItemOpensTheWindowFocusedOnThePointersMonitor)
{
    startXApplication({.monitors = 2, .windowManager = true, .dbus = true});
    TempHome home;
    // The watcher is up before the program starts, so the tray item has somewhere to register.
    startHelper("sni-watcher", home.path() + "/watcher");
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    ASSERT_TRUE(waitUntil([] { return !registeredItems().isEmpty(); })) << kivano.log().toStdString();
    // The two monitors lie side by side, and x 2900 is on the right one, which begins at 1920.
    xdotool({"mousemove", "2900", "500"});

    ExportedMenu menu(registeredItems().first());
    ASSERT_TRUE(menu.click(QString::fromUtf8("설정…")));
    ASSERT_TRUE(kivano.waitForLog("settings: showing general")) << kivano.log().toStdString();
    ASSERT_TRUE(waitUntil([] { return settingsWindow() != 0; }));
    const quint32 window = settingsWindow();
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == window; })) << "the window has the focus";
    const QRect frame = geometry(window);
    EXPECT_GE(frame.left(), 1920) << "on the right monitor, under the pointer";
    EXPECT_LE(frame.right(), 3840);
    EXPECT_EQ(frame.size(), QSize(760, 560));
}

TEST(SettingsX, URLCommandOpensTheRecordingForm)
{
    startXApplication({.windowManager = true});
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    EXPECT_EQ(runSecondLaunch({"--", "kivano://settings?section=recording"}), 0);
    EXPECT_TRUE(kivano.waitForLog("settings: showing recording")) << kivano.log().toStdString();
    EXPECT_TRUE(waitUntil([] { return settingsWindow() != 0; }))
        << kivano.log().toStdString();
    // The capital R makes this an unknown section. Recording is the current one, so the same log
    // line has to appear a second time.
    EXPECT_EQ(runSecondLaunch({"--", "kivano://settings?section=Recording"}), 0);
    EXPECT_TRUE(waitUntil([&] { return kivano.log().count("settings: showing recording") == 2; }))
        << "an unknown section keeps the current one";
}

TEST(SettingsX, KeyboardAloneMovesTheStackToTheLowerLeft)
{
    startXApplication({.monitors = 2, .windowManager = true});
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    xdotool({"mousemove", "2900", "500"});
    // The first launch's welcome toast goes before the card comes.
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) == 0; }));
    // A full-screen shot puts one card on the stack.
    xdotool({"key", "ctrl+shift+3"});
    ASSERT_TRUE(waitUntil([&] { return capturesOnStack(home.dataHome()) == 1; })) << kivano.log().toStdString();

    ASSERT_EQ(runSecondLaunch({"--", "kivano://settings"}), 0);
    ASSERT_TRUE(kivano.waitForLog("settings: showing general"));
    ASSERT_TRUE(waitUntil([] { return settingsWindow() != 0 && activeWindow() == settingsWindow(); }));
    xdotool({"key", "Down", "Tab", "Down"});
    ASSERT_TRUE(waitUntil([&] { return storedDefaults(home).value("stackEdge") == "left"; }))
        << QJsonDocument(storedDefaults(home)).toJson().toStdString();

    // The cards are the program's visible windows other than the settings window.
    const auto cards = [&] {
        QList<QRect> frames;
        const QByteArray out = runTool({"xdotool", "search", "--onlyvisible", "--pid", QString::number(kivano.pid())}).output;
        for (const QByteArray& id : out.split('\n')) {
            if (!id.trimmed().isEmpty() && id.trimmed().toUInt() != settingsWindow())
                frames.append(geometry(id.trimmed().toUInt()));
        }
        return frames;
    };
    ASSERT_TRUE(waitUntil([&] {
        const QList<QRect> frames = cards();
        // Integer division gives the monitor's left edge: a card at x 1940 gives 1940 / 1920 *
        // 1920 = 1920, so the cards must end before 2880, the middle of that monitor, and start at
        // y 540 or lower down. An empty list is ruled out first because all_of is true for an
        // empty range.
        const int monitor = frames.isEmpty() ? 0 : frames.first().left() / 1920 * 1920;
        return !frames.isEmpty() && std::all_of(frames.cbegin(), frames.cend(), [&](const QRect& f) {
            return f.left() >= monitor && f.right() < monitor + 960 && f.top() >= 540;
        });
    })) << "the cards and the footer in the lower-left corner of one monitor" << [&] {
        // Runs on failure alone, since gtest evaluates the streamed text only then; the frames are
        // read afresh and may differ from those last tested.
        std::string text;
        for (const QRect& f : cards())
            text += " " + std::to_string(f.x()) + "," + std::to_string(f.y()) + " " + std::to_string(f.width()) + "x" + std::to_string(f.height());
        return text + "\n" + kivano.log().toStdString();
    }();
    const QString shot = outputFolder("SettingsX") + "/stack-lower-left.png";
    QScreen* monitor = QGuiApplication::screenAt(cards().first().center());
    ASSERT_TRUE(monitor);
    ASSERT_TRUE(monitor->grabWindow(0).save(shot));
    std::cout << "screenshot: " << shot.toStdString() << std::endl;
}

TEST(SettingsX, RecordedKeyWorksAndClosingWhileRecordingGivesTheKeysBack)
{
    startXApplication({.width = 1920, .windowManager = true});
    TempHome home;
    RunningKivano kivano;
    ASSERT_TRUE(kivano.waitForLaunch());
    ASSERT_TRUE(waitUntil([&] { return visibleWindows(kivano.pid()) == 0; }));

    recordAreaRow(kivano);
    // Closes the window while the row is still recording and no key has been given: the grab must
    // end and the old area key must work as before.
    closeWindow(settingsWindow());
    ASSERT_TRUE(waitUntil([] { return settingsWindow() == 0 && !keyboardIsGrabbed(); }))
        << "window " << settingsWindow() << ", keyboard grabbed " << keyboardIsGrabbed() << "\n"
        << kivano.log().toStdString();
    ASSERT_TRUE(pressAndWaitForGrab("ctrl+shift+4")) << "the area key is registered again" << kivano.log().toStdString();
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitUntil([] { return !keyboardIsGrabbed(); }));

    recordAreaRow(kivano);
    xdotool({"key", "ctrl+alt+5"});
    const QJsonObject area{{"keyCode", 23}, {"modifiers", 2304}};
    ASSERT_TRUE(waitUntil([&] { return storedDefaults(home).value("customHotkeys").toObject().value("captureArea") == area; }))
        << QJsonDocument(storedDefaults(home)).toJson().toStdString();
    // The recording's grab has to end first, or the wait after the key press below could take it
    // for the overlay's.
    ASSERT_TRUE(waitUntil([] { return !keyboardIsGrabbed(); }));

    X11Probe probe;
    // A window from outside the program is activated, so the recorded key has to work as a global
    // one and not through the settings window.
    ForeignWindow front;
    ASSERT_TRUE(front.activate(probe));
    EXPECT_TRUE(pressAndWaitForGrab("ctrl+alt+5")) << "the recorded key opens the overlay" << kivano.log().toStdString();
    xdotool({"key", "Escape"});
}
