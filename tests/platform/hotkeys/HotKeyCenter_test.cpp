/*
 * Tests how HotKeyCenter shares key grabs between identifiers, using a fake grabber that records
 * grabs and releases and can simulate presses, refusals and lost keys. Several identifiers may
 * hold one combination, which is grabbed once and let go with the last of them. The tests drive
 * both sides: registering through the center, then pressing or losing keys through the fake, and
 * comparing the labels the handlers recorded.
 */
#include "platform/hotkeys/HotKeyCenter.h"
#include "support/FakeKeyGrabber.h"

#include <gtest/gtest.h>

using namespace kivano;
using kivano::test::FakeKeyGrabber;

namespace {

constexpr HotkeyModifiers kCmdShift = HotkeyModifiers::command | HotkeyModifiers::shift;
const Hotkey kCmdShift4(21, kCmdShift);
const Hotkey kCmdShift3(20, kCmdShift);

struct CenterFixture : ::testing::Test {
    // The center owns the fake; this pointer just keeps it within reach. It must be declared
    // before center, which is built from it.
    FakeKeyGrabber* grabber = new FakeKeyGrabber;
    HotKeyCenter center{std::unique_ptr<KeyGrabber>(grabber)};
    QStringList fired;

    bool add(quint32 id, const Hotkey& hotkey, const QString& label)
    {
        return center.registerHotKey(id, hotkey.keyCode, hotkey.modifiers, false, [this, label] { fired << label; });
    }
};

} // namespace

TEST_F(CenterFixture, OneCombinationUnderTwoIdentifiersIsReleasedWhenBothLetGo)
{
    ASSERT_TRUE(add(1, kCmdShift4, "action"));
    ASSERT_TRUE(add(100, kCmdShift4, "card"));
    EXPECT_EQ(grabber->grabCalls.size(), 1);

    center.unregister(100);
    EXPECT_TRUE(grabber->grabbed.contains(kCmdShift4));
    grabber->press(kCmdShift4);
    EXPECT_EQ(fired, QStringList{"action"});

    center.unregister(1);
    EXPECT_FALSE(grabber->grabbed.contains(kCmdShift4));
    EXPECT_EQ(grabber->ungrabCalls, QList<Hotkey>{kCmdShift4});
}

TEST_F(CenterFixture, PressRunsTheLowestIdentifierOnly)
{
    // The higher identifier registers first, so the result cannot come from the order of
    // registration.
    add(100, kCmdShift4, "card");
    add(1, kCmdShift4, "action");
    grabber->press(kCmdShift4);
    EXPECT_EQ(fired, QStringList{"action"});
}

TEST_F(CenterFixture, RegisteringAnIdentifierAgainReplacesIt)
{
    add(1, kCmdShift4, "old");
    add(1, kCmdShift3, "new");
    EXPECT_FALSE(grabber->grabbed.contains(kCmdShift4));
    grabber->press(kCmdShift3);
    EXPECT_EQ(fired, QStringList{"new"});
}

TEST_F(CenterFixture, FailedRegistrationLeavesTheIdentifierEmpty)
{
    add(1, kCmdShift4, "first");
    grabber->heldElsewhere.insert(kCmdShift3);
    EXPECT_FALSE(add(1, kCmdShift3, "second"));
    EXPECT_FALSE(center.isRegistered(1));
    // The old grab is given up even though its replacement failed, so the identifier does not fall
    // back to its first key.
    EXPECT_TRUE(grabber->grabbed.isEmpty());
    // The failed combination is not counted: a later grab is tried again.
    grabber->heldElsewhere.clear();
    EXPECT_TRUE(add(2, kCmdShift3, "retry"));
}

TEST_F(CenterFixture, HandlerMayUnregisterItsOwnKey)
{
    center.registerHotKey(200, 53, {}, false, [this] {
        // The handler uses its captures after removing its own registration, so the center must
        // keep the running callable alive until it returns.
        center.unregister(200);
        fired << "esc";
    });
    grabber->press(Hotkey(53, {}));
    EXPECT_EQ(fired, QStringList{"esc"});
    EXPECT_FALSE(center.isRegistered(200));
    // The identifier is already empty, so this second call must not release the key again.
    center.unregister(200);
    EXPECT_EQ(grabber->ungrabCalls.size(), 1);
}

TEST_F(CenterFixture, KeyLostToAKeyboardChangeEmptiesEveryIdentifierHoldingIt)
{
    ASSERT_TRUE(add(1, kCmdShift4, "action"));
    ASSERT_TRUE(add(100, kCmdShift4, "card"));
    ASSERT_TRUE(add(3, kCmdShift3, "other"));
    QList<quint32> lost;
    // Both holders of the lost key are reported, in ascending order, while identifier 3 keeps its
    // own.
    QObject::connect(&center, &HotKeyCenter::registrationLost, [&](quint32 id) { lost << id; });

    grabber->lose(kCmdShift4);
    EXPECT_EQ(lost, (QList<quint32>{1, 100}));
    EXPECT_FALSE(center.isRegistered(1));
    EXPECT_FALSE(center.isRegistered(100));
    EXPECT_TRUE(center.isRegistered(3));

    // Nothing is counted any more: unregistering releases nothing, registering grabs afresh.
    center.unregister(1);
    EXPECT_TRUE(grabber->ungrabCalls.isEmpty());
    ASSERT_TRUE(add(1, kCmdShift4, "action"));
    // One grab from the first registration and one from this one; had the count survived the loss,
    // the second would be missing.
    EXPECT_EQ(grabber->grabCalls.count(kCmdShift4), 2);
    center.unregister(1);
    EXPECT_EQ(grabber->ungrabCalls, QList<Hotkey>{kCmdShift4});
}
