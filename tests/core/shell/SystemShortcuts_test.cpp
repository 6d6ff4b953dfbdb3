/*
 * Tests how the program takes over the system's screenshot shortcuts and gives them back, using a
 * fake backend that logs each switch and each save. A claim is passed the combinations the program
 * wants: enabled entries that clash go off, and recorded entries that no longer clash come back
 * on. The record lists the ids the program has switched off and is saved before any switch moves.
 * Recording claims everything that is on, and an ordinary claim afterwards undoes the surplus.
 */
#include "core/shell/SystemShortcuts.h"
#include "support/FakeSystemShortcuts.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace kivano;
using kivano::test::FakeSystemShortcuts;

namespace {

// These are the system's own flag values, not those of HotkeyModifiers, where shift is 0x200 and
// command 0x100. Clash checks and lists have to translate between the two.
constexpr quint64 kShift = 0x20000;
constexpr quint64 kCommand = 0x100000;

// Ctrl+Shift+4 and Ctrl+Shift+3 as the program registers them.
const KeyCombo kArea = KeyCombo::from(Hotkey(21, HotkeyModifiers{0x300}));
const KeyCombo kFull = KeyCombo::from(Hotkey(20, HotkeyModifiers{0x300}));

// The backend must be declared before the shortcuts, because members are built in that order and
// the second one takes the first one's address and record functions.
struct Takeover : ::testing::Test {
    FakeSystemShortcuts backend;
    SystemShortcuts shortcuts{&backend, backend.claimRecord()};

    void SetUp() override
    {
        // Each id has a key code with flags, then whether it is on and whether the user wants it
        // on. Ids 29 and 31 repeat 28 and 30 with control (0x40000) added, so they must not clash
        // with plain command+shift.
        backend.shortcuts[28] = {{20, kCommand | kShift}, true, true};
        backend.shortcuts[29] = {{20, kCommand | kShift | 0x40000}, true, true};
        backend.shortcuts[30] = {{21, kCommand | kShift}, true, true};
        backend.shortcuts[31] = {{21, kCommand | kShift | 0x40000}, true, true};
        backend.shortcuts[184] = {{23, kCommand | kShift}, true, true};
    }
};

} // namespace

TEST_F(Takeover, NothingClashingChangesAndWritesNothing)
{
    // Option+shift+4 shares its key code with ids 30 and 31, but its modifiers match neither.
    const auto outcome = shortcuts.claim({KeyCombo::from(Hotkey(21, HotkeyModifiers{0xA00}))});
    EXPECT_FALSE(outcome.changedAnything());
    EXPECT_EQ(backend.recordWrites, 0);
    EXPECT_TRUE(backend.switches.isEmpty());
}

TEST_F(Takeover, ClashRecordsBeforeSwitchingOffAndThenStaysQuiet)
{
    backend.shortcuts[28].enabled = false; // 28 is off already and stays out of the record
    auto outcome = shortcuts.claim({kArea, kFull});
    EXPECT_EQ(outcome.summary(), "off=[30] on=[] failed=[]");
    EXPECT_EQ(backend.record, (QList<qint32>{30}));
    EXPECT_EQ(backend.switches, (QStringList{"off 30"}));
    EXPECT_FALSE(backend.shortcuts[30].enabled);

    // On the second claim 30 is already off and recorded, so the record need not be saved again.
    const int writes = backend.recordWrites;
    outcome = shortcuts.claim({kArea, kFull});
    EXPECT_FALSE(outcome.changedAnything());
    EXPECT_EQ(backend.recordWrites, writes);
}

TEST_F(Takeover, RecordNotSavedLeavesEverySwitchAlone)
{
    // Both directions are pending here. A failed save cancels both, because a switch moved without
    // a matching record could not be given back later.
    backend.recordWriteFails = true;
    backend.record = {28};
    backend.shortcuts[28].enabled = false;
    const auto outcome = shortcuts.claim({kArea}); // 30 to go off, 28 to come back
    EXPECT_TRUE(outcome.recordNotSaved);
    EXPECT_TRUE(backend.switches.isEmpty());
    EXPECT_TRUE(backend.shortcuts[30].enabled);
    EXPECT_FALSE(backend.shortcuts[28].enabled);
}

TEST_F(Takeover, GivingBackFollowsWhatTheUserWants)
{
    // Both ids leave the record, but only 28 comes on: giving back restores the user's wish, not
    // simply "on".
    backend.record = {28, 30};
    backend.shortcuts[28].enabled = false;
    backend.shortcuts[30].enabled = false;
    backend.shortcuts[30].userEnabled = false;
    const auto outcome = shortcuts.claim({});
    EXPECT_EQ(outcome.summary(), "off=[] on=[28] failed=[]");
    EXPECT_TRUE(backend.shortcuts[28].enabled);
    EXPECT_FALSE(backend.shortcuts[30].enabled); // the user keeps it off
    EXPECT_TRUE(backend.record.isEmpty());       // and neither is ours any more
}

TEST_F(Takeover, FailuresStayClaimedAndUnreadableOnesKeepTheirPlace)
{
    backend.record = {28, 30, 184};
    backend.shortcuts[28].enabled = false;
    backend.shortcuts[30].enabled = false;
    // The on list holds attempts, so 30 appears there and under failed. It stays in the record for
    // a retry, and 184, whose state cannot be read, stays as well.
    backend.refusesOn = {30};
    backend.unreadable = {184};
    const auto outcome = shortcuts.claim({});
    EXPECT_EQ(outcome.summary(), "off=[] on=[28, 30] failed=[30]");
    EXPECT_EQ(backend.record, (QList<qint32>{30, 184}));
    // The next claim tries again.
    backend.refusesOn.clear();
    EXPECT_EQ(shortcuts.claim({}).summary(), "off=[] on=[30] failed=[]");
    EXPECT_EQ(backend.record, (QList<qint32>{184}));
}

TEST_F(Takeover, SwitchedBackOnMeanwhileGoesOffAgainOrSimplyLeavesTheRecord)
{
    backend.record = {30}; // claimed, but someone switched it on again
    EXPECT_EQ(shortcuts.claim({kArea}).summary(), "off=[30] on=[] failed=[]");
    EXPECT_EQ(backend.record, (QList<qint32>{30}));

    // With no clash left and the shortcut already on, there is nothing to switch, only the record
    // to clear.
    backend.shortcuts[30].enabled = true;
    const auto outcome = shortcuts.claim({});
    EXPECT_EQ(outcome.summary(), "off=[] on=[] failed=[]");
    EXPECT_TRUE(backend.record.isEmpty());
}

TEST_F(Takeover, OnlyTheFourModifierBitsCompare)
{
    backend.shortcuts[30].value.flags |= 0x800000 | 0x100; // other flag bits ride along
    EXPECT_EQ(shortcuts.claim({kArea}).off, (QList<qint32>{30}));
    // The key code compares in its low 16 bits.
    backend.shortcuts[28].value.keyCode = 20;
    // 0x10014 cut to its low 16 bits is 0x14, or 20, so it clashes with id 28. The next check has
    // the same key but shift alone, which is not enough.
    EXPECT_TRUE(SystemShortcuts::clashes(KeyCombo{0x10014, 0x300, {}}, backend.shortcuts[28].value));
    EXPECT_FALSE(SystemShortcuts::clashes(KeyCombo{20, 0x200, {}}, backend.shortcuts[28].value));
}

TEST_F(Takeover, RecordingClaimsEveryShortcutThatIsOn)
{
    // 29 was off before the recording, so it is not claimed and does not come on afterwards.
    backend.shortcuts[29].enabled = false;
    EXPECT_EQ(shortcuts.claimAllForRecording().off, (QList<qint32>{28, 30, 31, 184}));
    // Recording ends: what does not clash with the registered keys comes back.
    EXPECT_EQ(shortcuts.claim({kArea}).on, (QList<qint32>{28, 31, 184}));
    EXPECT_EQ(backend.record, (QList<qint32>{30}));
}

TEST_F(Takeover, ListsReadTheCurrentCombinations)
{
    // 31 cannot be read, so it drops out of both lists. 29 comes out as 0x1300, its control flag
    // having become 0x1000.
    backend.record = {30, 31};
    backend.unreadable = {31};
    EXPECT_EQ(shortcuts.claimedHotkeys(), (QList<Hotkey>{Hotkey(21, HotkeyModifiers{0x300})}));
    EXPECT_EQ(shortcuts.screenshotHotkeys(),
              (QList<Hotkey>{Hotkey(20, HotkeyModifiers{0x300}), Hotkey(20, HotkeyModifiers{0x1300}),
                             Hotkey(21, HotkeyModifiers{0x300}), Hotkey(23, HotkeyModifiers{0x300})}));
    backend.enabledList = {Hotkey(49, HotkeyModifiers{0x100})};
    EXPECT_EQ(shortcuts.enabledSystemHotkeys(), backend.enabledList);
}

TEST(TakeoverWithoutBackend, DoesNothingAndListsNothing)
{
    int writes = 0;
    // The record functions work and report id 30, yet without a backend the list of claimed
    // hotkeys stays empty and the record is not rewritten.
    SystemShortcuts none(nullptr, {[] { return QList<qint32>{30}; }, [&](const QList<qint32>&) {
                                       ++writes;
                                       return true;
                                   }});
    EXPECT_FALSE(none.claim({kArea}).changedAnything());
    EXPECT_FALSE(none.claimAllForRecording().changedAnything());
    EXPECT_TRUE(none.claimedHotkeys().isEmpty());
    EXPECT_TRUE(none.screenshotHotkeys().isEmpty());
    EXPECT_TRUE(none.enabledSystemHotkeys().isEmpty());
    EXPECT_EQ(writes, 0);
}
