/*
 * Checks how the app's actions become grabbed keys and how a key press becomes an action. The key
 * assignments come from custom and channel, pass through a real HotKeyCenter and end in a fake
 * grabber that records its calls and can pretend that another program holds a key. A press takes
 * the way back: the hovered card is asked first, and if it declines, the action lands in
 * performed. The fixture's members are read through lambdas at the time of use, so a test changes
 * them and then registers, retries or presses.
 */
#include "app/shell/ActionHotkeys.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/notifications/NotificationCenter.h"
#include "support/CapturedOutput.h"
#include "support/FakeKeyGrabber.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kivano;
using kivano::test::FakeKeyGrabber;

namespace {

constexpr HotkeyModifiers kOptShift = HotkeyModifiers::option | HotkeyModifiers::shift;
constexpr HotkeyModifiers kCmdShift = HotkeyModifiers::command | HotkeyModifiers::shift;

struct ActionHotkeysTest : ::testing::Test {
    // Owned by center from the next member on; this plain pointer is kept to steer the fake and
    // stays valid as long as center does. It has to be declared before center, since members are
    // initialised in that order.
    FakeKeyGrabber* grabber = new FakeKeyGrabber;
    HotKeyCenter center{std::unique_ptr<KeyGrabber>(grabber)};
    CustomHotkeys custom;
    DesktopChannel channel = DesktopChannel::stable;
    QList<HotkeyAction> performed;
    bool cardTakesKey = false;
    bool optionShift = false;
    int registrationPosts = 0;
    QObject context;
    // Each claim of the screenshot shortcuts: the combinations it was given, or "all".
    QStringList claims;
    // Declared last because its lambdas read the members above, which must be built before it and
    // outlive it.
    ActionHotkeys hotkeys{center,
                          {[this] { return HotkeyActions::assignments(custom, channel, std::nullopt); },
                           [this] { return optionShift; }, [this](const KeyCombo&) { return cardTakesKey; },
                           [this](HotkeyAction action) { performed << action; },
                           [this](const QList<KeyCombo>& combos) {
                               // One claim becomes one string, with the combinations parted by
                               // spaces, so a test can split it again. A claim without
                               // combinations is an empty string.
                               QStringList keys;
                               for (const KeyCombo& combo : combos)
                                   keys << combo.hotkey().display();
                               claims << keys.join(' ');
                           },
                           [this] { claims << "all"; }}};

    // Counts the posts on the shared default center, which is where a change in registration is
    // announced.
    ActionHotkeysTest()
    {
        NotificationCenter::defaultCenter().observe(Notifications::hotkeyRegistrationDidChange, &context,
                                                    [this](const Notification&) { ++registrationPosts; });
    }
};

} // namespace

TEST_F(ActionHotkeysTest, RegistersResolvedAssignments)
{
    hotkeys.registerHotkeys();
    EXPECT_EQ(grabber->grabbed.size(), 11);
    EXPECT_TRUE(grabber->grabbed.contains(Hotkey(21, kCmdShift)));
    // The same key in both notations: command with shift is 0x300 here, and option with shift is
    // 0xA00 further down. The shared part, 0x200, is shift.
    EXPECT_EQ(hotkeys.registeredCombos().first(), (KeyCombo{21, 0x300, "4"}));
    EXPECT_TRUE(hotkeys.failedHotkeys().isEmpty());
    EXPECT_EQ(registrationPosts, 1);

    grabber->press(Hotkey(4, kOptShift));
    EXPECT_EQ(performed, QList<HotkeyAction>{HotkeyAction::history});
}

// The log names the preset with the modifiers a Linux user presses, not macOS key glyphs.
TEST_F(ActionHotkeysTest, LogLineNamesThePresetInLinuxLabels)
{
    for (const bool preset : {false, true}) {
        optionShift = preset;
        // Made anew in each round, so the expected list holds the line of that round's
        // registration alone.
        test::LoggedLines log;
        hotkeys.registerHotkeys();
        EXPECT_EQ(log.lines(), QStringList{preset ? "hotkeys registered: Alt+Shift custom=0 failed=0 conflicted=0"
                                                  : "hotkeys registered: Ctrl+Shift custom=0 failed=0 conflicted=0"});
    }
}

TEST_F(ActionHotkeysTest, DevelopmentChannelWithoutOverridesRegistersNothing)
{
    channel = DesktopChannel::dev;
    hotkeys.registerHotkeys();
    // Looks at the attempts and not just at the keys held, so a grab that was made and released
    // again would fail too.
    EXPECT_TRUE(grabber->grabCalls.isEmpty());
    EXPECT_TRUE(hotkeys.registeredHotkeys()->isEmpty());
}

TEST_F(ActionHotkeysTest, HoveredCardTakesTheKey)
{
    hotkeys.registerHotkeys();
    // Set after registering: the card is asked at the moment of the press, while the key itself
    // stays grabbed.
    cardTakesKey = true;
    grabber->press(Hotkey(21, kCmdShift));
    EXPECT_TRUE(performed.isEmpty());
}

TEST_F(ActionHotkeysTest, ConflictedActionIsNotFailed)
{
    // Gives history the combination that the area capture has by default. The override wins, and
    // the action that loses its key is reported as conflicted; failed is kept for keys that could
    // not be grabbed.
    custom.set(CustomHotkeys::Override::with(Hotkey(21, kCmdShift)), "history");
    hotkeys.registerHotkeys();
    EXPECT_EQ(hotkeys.conflictedHotkeys(), QList<HotkeyAction>{HotkeyAction::captureArea});
    EXPECT_TRUE(hotkeys.failedHotkeys().isEmpty());
    grabber->press(Hotkey(21, kCmdShift));
    EXPECT_EQ(performed, QList<HotkeyAction>{HotkeyAction::history});
}

TEST_F(ActionHotkeysTest, FailedKeysAreRetried)
{
    grabber->heldElsewhere = {Hotkey(4, kOptShift), Hotkey(13, kOptShift)};
    hotkeys.registerHotkeys();
    // The window action comes first although its key was listed second above, so the order is that
    // of the assignments. Eleven less two leaves nine registered.
    EXPECT_EQ(hotkeys.failedHotkeys(), (QList<HotkeyAction>{HotkeyAction::captureWindow, HotkeyAction::history}));
    EXPECT_EQ(hotkeys.registeredCombos().size(), 9);

    grabber->heldElsewhere = {Hotkey(13, kOptShift)};
    // One of the two keys has become free, so 9 registered grow to 10 and one failure remains. The
    // retry posts a second time, after the post of the first registration.
    hotkeys.retryFailedHotkeys();
    EXPECT_EQ(hotkeys.failedHotkeys(), QList<HotkeyAction>{HotkeyAction::captureWindow});
    EXPECT_EQ(hotkeys.registeredCombos().size(), 10);
    EXPECT_EQ(registrationPosts, 2);
}

TEST_F(ActionHotkeysTest, KeyLostToAKeyboardChangeFailsAndIsRetried)
{
    hotkeys.registerHotkeys();
    // Marked as held before the loss is reported, so an immediate new grab could not hide the
    // failure.
    grabber->heldElsewhere = {Hotkey(4, kOptShift)};
    grabber->lose(Hotkey(4, kOptShift));
    EXPECT_EQ(hotkeys.failedHotkeys(), QList<HotkeyAction>{HotkeyAction::history});
    EXPECT_EQ(hotkeys.registeredCombos().size(), 10);
    // The lost combination must leave the list as well, so that registeredCombos() shows what is
    // really held.
    EXPECT_FALSE(hotkeys.registeredCombos().contains(KeyCombo{4, 0xA00, "h"}));
    EXPECT_EQ(registrationPosts, 2);

    grabber->heldElsewhere.clear();
    hotkeys.retryFailedHotkeys();
    EXPECT_TRUE(hotkeys.failedHotkeys().isEmpty());
    EXPECT_EQ(hotkeys.registeredCombos().size(), 11);
    grabber->press(Hotkey(4, kOptShift));
    EXPECT_EQ(performed, QList<HotkeyAction>{HotkeyAction::history});
}

TEST_F(ActionHotkeysTest, RecordingSuspendsActionKeys)
{
    hotkeys.registerHotkeys();
    // The history key is already grabbed and nothing has failed, so the retry must leave it alone
    // although the fake would now refuse it.
    grabber->heldElsewhere = {Hotkey(4, kOptShift)};
    hotkeys.retryFailedHotkeys();
    hotkeys.beginHotkeyRecording();
    EXPECT_TRUE(grabber->grabbed.isEmpty());
    EXPECT_TRUE(hotkeys.isRecordingHotkey());
    // Recording releases the keys at the grabber, but the list of registered combinations is kept,
    // so the two differ until recording ends.
    EXPECT_EQ(hotkeys.registeredCombos().size(), 11);
    const qsizetype ungrabs = grabber->ungrabCalls.size();
    // Starting twice is the same as starting once: no key is released a second time.
    hotkeys.beginHotkeyRecording();
    EXPECT_EQ(grabber->ungrabCalls.size(), ungrabs);

    // Cleared before recording ends, because ending grabs the keys again and a held one would
    // fail.
    grabber->heldElsewhere.clear();
    hotkeys.endHotkeyRecording();
    EXPECT_FALSE(hotkeys.isRecordingHotkey());
    EXPECT_EQ(grabber->grabbed.size(), 11);
    // Every screenshot shortcut goes off once while recording; afterwards only the clashing ones.
    EXPECT_EQ(claims.count("all"), 1);
    // The three claims are the first registration, "all" at the start of recording and the one at
    // its end. The retry and the repeated start add none.
    EXPECT_EQ(claims.indexOf("all"), 1);
    EXPECT_EQ(claims.size(), 3);
}

TEST_F(ActionHotkeysTest, RegisteringClaimsTheShortcutsOfTheKeysThatGotThrough)
{
    grabber->heldElsewhere = {Hotkey(13, kOptShift)};
    channel = DesktopChannel::stable;
    custom.set(CustomHotkeys::Override::disabled(), "captureText");
    hotkeys.registerHotkeys();
    ASSERT_EQ(claims.size(), 1);
    const QStringList keys = claims.first().split(' ');
    EXPECT_EQ(keys.size(), 9); // eleven, less one off and one failed
    EXPECT_EQ(keys.first(), QString::fromUtf8("⇧⌘4"));
    // This is the key that failed; claiming its shortcut would take it away from the desktop with
    // no action to replace it.
    EXPECT_FALSE(keys.contains(QString::fromUtf8("⌥⇧W")));
}

TEST_F(ActionHotkeysTest, RegisteringAgainAfterAFailureLeavesNoStaleKey)
{
    hotkeys.registerHotkeys();
    // The area key moves to a combination another program holds: the old key is gone too.
    const Hotkey moved(0, kCmdShift);
    // Keycode 0 is refused from here on, so the second registration has to release the old area
    // key even though the new one cannot be had.
    grabber->heldElsewhere = {moved};
    custom.set(CustomHotkeys::Override::with(moved), "captureArea");
    hotkeys.registerHotkeys();
    EXPECT_EQ(hotkeys.failedHotkeys(), QList<HotkeyAction>{HotkeyAction::captureArea});
    EXPECT_FALSE(grabber->grabbed.contains(Hotkey(21, kCmdShift)));
}
