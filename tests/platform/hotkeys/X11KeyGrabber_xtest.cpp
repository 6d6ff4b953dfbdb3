/*
 * Runs HotKeyCenter with the platform's own key grabber against a live X server. Keys are typed
 * with xdotool or, where speed matters, by a thread using the XTEST extension, while waitUntil
 * gives events time to arrive. The tests cover lock keys, held keys, combinations taken by other
 * clients and changes of the keyboard mapping. Each begins with startXApplication, since the
 * grabber and the keymap test need a running X connection.
 */
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/hotkeys/XkbKeyNames.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QFile>
#include <QGuiApplication>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>

using namespace kivano;
using kivano::test::runTool;
using kivano::test::waitUntil;

namespace {

constexpr HotkeyModifiers kCmdShift = HotkeyModifiers::command | HotkeyModifiers::shift;
constexpr HotkeyModifiers kOptShift = HotkeyModifiers::option | HotkeyModifiers::shift;

// Sends real key events through the server. As in any void helper, a failed ASSERT ends this
// function but not the test that called it.
void xdotool(const QStringList& arguments)
{
    ASSERT_EQ(runTool(QStringList{"xdotool"} + arguments).exitCode, 0) << arguments.join(' ').toStdString();
}

struct Hotkeys {
    HotKeyCenter center{KeyGrabber::forPlatform()};
    QMap<quint32, int> fired;

    bool add(quint32 id, quint32 keyCode, HotkeyModifiers modifiers)
    {
        // The handler keeps a pointer to this object, so a Hotkeys must stay where it is while
        // keys are registered. A count not yet in the map starts at 0.
        return center.registerHotKey(id, keyCode, modifiers, true, [this, id] { ++fired[id]; });
    }
    // Lets events arrive for a while, so a second, unwanted firing would be seen.
    void settle(int ms = 300) { waitUntil([] { return false; }, ms); }
};

// Types one key again and again on a connection of its own, Ctrl and Shift held, until told to
// stop; counts the presses the server took.
class KeyTypist {
public:
    // The thread starts as soon as it is constructed and uses both atomics, so thread_ has to stay
    // the last member.
    explicit KeyTypist(quint8 keycode) : thread_([this, keycode] { run(keycode); }) {}
    ~KeyTypist() { stop(); }
    // May be called more than once: the destructor calls it again after a test has. The count is
    // read after the join, so it is final.
    int stop()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
        return typed_;
    }
    int typed() const { return typed_; }

private:
    static constexpr quint8 kControlL = 37;
    static constexpr quint8 kShiftL = 50;

    void run(quint8 keycode)
    {
        // The thread has a connection of its own, so its round trips do not mix with the
        // application's events.
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        const auto fake = [c](quint8 type, quint8 code) {
            xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        };
        fake(XCB_KEY_PRESS, kControlL);
        fake(XCB_KEY_PRESS, kShiftL);
        // The flag is looked at between whole strokes, so a press is never left without its
        // release or its count.
        while (!stopping_) {
            fake(XCB_KEY_PRESS, keycode);
            fake(XCB_KEY_RELEASE, keycode);
            // Waiting for a reply makes the server work through the requests sent before it, so
            // the count below covers presses it has handled. The reply is allocated by xcb and
            // must be freed.
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
            ++typed_;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Keys pressed through XTEST stay down on the server until released, and would change the
        // meaning of whatever is typed next.
        fake(XCB_KEY_RELEASE, kShiftL);
        fake(XCB_KEY_RELEASE, kControlL);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    }

    std::atomic<bool> stopping_ = false;
    std::atomic<int> typed_ = 0;
    std::thread thread_;
};

// Gives an unused keycode another symbol: every client hears of a keyboard change.
void remapSpareKey(xcb_connection_t* c, bool other)
{
    // Callers alternate between the two symbols, so that each call really changes the mapping.
    const xcb_keysym_t symbol = other ? 0xffd1 /* F20 */ : 0xffd2 /* F21 */;
    // Changes one keycode, number 200, giving it one symbol.
    xcb_change_keyboard_mapping(c, 1, 200, 1, &symbol);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

TEST(X11KeyGrabber, StoredKeyPositionsResolveOnTheServerKeymap)
{
    kivano::test::startXApplication();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const int32_t device = xkb_x11_get_core_keyboard_device_id(x11->connection());
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context, x11->connection(), device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    ASSERT_NE(keymap, nullptr);
    for (quint32 code = 0; code < 128; ++code) {
        const auto position = XkbKeyNames::position(code);
        if (position) {
            // X keycodes are the evdev codes plus 8: the H key is evdev 35 and X keycode 43, the
            // one typed by the last test. Codes without a known position are skipped.
            EXPECT_EQ(xkb_keymap_key_by_name(keymap, position->name.constData()), position->evdevCode + 8) << code;
        }
    }
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
}

TEST(X11KeyGrabber, KeyFiresWithAndWithoutLocks)
{
    kivano::test::startXApplication();
    Hotkeys keys;
    ASSERT_TRUE(keys.add(1, 21, kCmdShift));
    xdotool({"key", "ctrl+shift+4"});
    EXPECT_TRUE(waitUntil([&] { return keys.fired[1] == 1; }));

    // X matches a grab against the exact modifier state, lock keys included. Num Lock is not
    // switched back, so the third stroke comes with both locks toggled.
    xdotool({"key", "Num_Lock"});
    xdotool({"key", "ctrl+shift+4"});
    EXPECT_TRUE(waitUntil([&] { return keys.fired[1] == 2; }));

    xdotool({"key", "Caps_Lock"});
    xdotool({"key", "ctrl+shift+4"});
    EXPECT_TRUE(waitUntil([&] { return keys.fired[1] == 3; }));

    // Other modifiers held make another combination.
    xdotool({"key", "ctrl+shift+alt+4"});
    keys.settle();
    EXPECT_EQ(keys.fired[1], 3);
}

TEST(X11KeyGrabber, HeldKeyFiresOnce)
{
    kivano::test::startXApplication();
    Hotkeys keys;
    ASSERT_TRUE(keys.add(3, 20, kCmdShift));
    xdotool({"keydown", "ctrl+shift+3"});
    // Long enough for the server's key repeat to set in; the repeats must not count as new
    // presses.
    keys.settle(1500);
    xdotool({"keyup", "ctrl+shift+3"});
    keys.settle();
    EXPECT_EQ(keys.fired[3], 1);
    xdotool({"key", "ctrl+shift+3"});
    EXPECT_TRUE(waitUntil([&] { return keys.fired[3] == 2; }));
}

TEST(X11KeyGrabber, KeyHeldByAnotherClientFailsUntilItQuits)
{
    kivano::test::startXApplication();
    kivano::test::TempHome home;
    const QString ready = home.path() + "/grabbed";
    const pid_t helper = kivano::test::xSession().spawn(
        {KIVANO_TEST_BINARY_DIR "/tests/helpers/keygrab/kivano-test-keygrab", ready});
    // The key may be registered only once the helper holds it, and the file is its sign for that.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(ready); }));

    Hotkeys keys;
    EXPECT_FALSE(keys.add(5, 4, kOptShift));
    EXPECT_FALSE(keys.center.isRegistered(5));

    kivano::test::xSession().kill(helper);
    // The server frees a client's grabs when its connection closes, which may come a moment after
    // the kill, so registering is tried until it works.
    ASSERT_TRUE(waitUntil([&] { return keys.add(5, 4, kOptShift); }, 3000));
    xdotool({"key", "alt+shift+h"});
    EXPECT_TRUE(waitUntil([&] { return keys.fired[5] == 1; }));
}

TEST(X11KeyGrabber, ModifierMappingChangeRegrabs)
{
    kivano::test::startXApplication();
    Hotkeys keys;
    ASSERT_TRUE(keys.add(5, 4, kOptShift));
    // Move Alt to Mod3: the old grab (Mod1) no longer matches what the server reports.
    ASSERT_EQ(runTool({"xmodmap", "-e", "clear mod1", "-e", "add mod3 = Alt_L"}).exitCode, 0);
    // Nothing visible marks the end of the regrab, so the test simply gives the mapping change
    // time to arrive.
    keys.settle();
    xdotool({"key", "alt+shift+h"});
    EXPECT_TRUE(waitUntil([&] { return keys.fired[5] == 1; }));
}

TEST(X11KeyGrabber, SharedCombinationIsReleasedWhenBothUsersLetGo)
{
    kivano::test::startXApplication();
    kivano::test::TempHome home;
    Hotkeys keys;
    ASSERT_TRUE(keys.add(1, 4, kOptShift));
    ASSERT_TRUE(keys.add(100, 4, kOptShift));
    keys.center.unregister(100);
    xdotool({"key", "alt+shift+h"});
    EXPECT_TRUE(waitUntil([&] { return keys.fired[1] == 1; }));

    keys.center.unregister(1);
    // Released: another client can take the combination now.
    const QString ready = home.path() + "/grabbed";
    const pid_t helper = kivano::test::xSession().spawn(
        {KIVANO_TEST_BINARY_DIR "/tests/helpers/keygrab/kivano-test-keygrab", ready});
    // The helper's file shows that its grab went through, which needs both identifiers to have let
    // go.
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(ready); }));
    kivano::test::xSession().kill(helper);
}

TEST(X11KeyGrabber, PressesDuringKeyboardChangesAreAllAnswered)
{
    kivano::test::startXApplication();
    Hotkeys keys;
    ASSERT_TRUE(keys.add(6, 4, kCmdShift));
    // Changes that leave the hot key where it is, made while the key is typed without pause:
    // not one press may fall between letting a grab go and taking it again.
    KeyTypist typist(43);
    // Makes sure typing is well under way before the first change. The hot key was registered
    // before the typist started, so its whole count should be answered.
    ASSERT_TRUE(waitUntil([&] { return typist.typed() > 20; }));
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    for (int change = 0; change < 80; ++change) {
        remapSpareKey(other, change % 2 == 0);
        keys.settle(10);
    }
    xcb_disconnect(other);
    const int typed = typist.stop();
    // Typing has stopped, so the target is fixed, but queued presses may still be on their way.
    EXPECT_TRUE(waitUntil([&] { return keys.fired[6] >= typed; }, 10000));
    keys.settle();
    // Checked again after a pause: fewer would mean a lost press, more a press answered twice.
    EXPECT_EQ(keys.fired[6], typed);
}
