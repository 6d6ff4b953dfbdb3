/*
 * Checks how hovering a card claims its keys and how they are given back. Keys pass through a real
 * HotKeyCenter on top of a fake grabber, so pressing one on the grabber runs through the center to
 * the callbacks, which write to a shared list. The clock and the pointer position are fixture
 * members that tests change by hand. The check that releases the keys still runs in real time, so
 * tests change a member first and then wait for the release.
 */
#include "app/stack/HoverShortcuts.h"

#include "app/store/StoreFixture.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "support/FakeKeyGrabber.h"
#include "support/XSession.h"

#include <QMimeData>
#include <QtTest/QTest>
#include <QWidget>

using namespace kivano;
using namespace kivano::test;
using namespace std::chrono_literals;

namespace {

const Hotkey kCtrlC(8, HotkeyModifiers::command);
const Hotkey kCtrlS(1, HotkeyModifiers::command);
const Hotkey kCtrlW(13, HotkeyModifiers::command);
const Hotkey kCtrlE(14, HotkeyModifiers::command);
const Hotkey kSpace(49, {});

class HoverShortcutsTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        image = addShot().id;
        // Each callback notes its label and the card it was given, so one comparison of the list
        // covers the action, the item and the order. The name is looked up when the callback runs,
        // after the test has set its ids.
        auto note = [this](const char* what) { return [this, what](const QUuid& id) { ran << QString(what) + " " + name(id); }; };
        // Time and pointer are read through lambdas on each call, so a test can change them after
        // construction.
        shortcuts = std::make_unique<HoverShortcuts>(HoverShortcuts::Environment{
            &center, store.get(), note("copy"), note("save"), note("close"), note("edit"), note("preview"),
            [this] { return now; }, [this] { return pointer; }});
        // The card spans 100 to 323 across and 100 to 239 down, and the pointer starts inside it.
        // From outside, the periodic check would release the keys on its own.
        card.setGeometry(100, 100, 224, 140);
        card.show();
        pointer = {150, 150};
    }

    QString name(const QUuid& id) const { return id == image ? "image" : id == text ? "text" : "other"; }


    // The center takes ownership, and the raw pointer stays for the tests to press keys. It must
    // be declared before the center, whose initializer uses it.
    FakeKeyGrabber* grabber = new FakeKeyGrabber;
    HotKeyCenter center{std::unique_ptr<KeyGrabber>(grabber)};
    std::chrono::milliseconds now{50'000};
    QPoint pointer;
    QWidget card;
    QStringList ran;
    QUuid image;
    QUuid text;
    // Declared last so that it is destroyed first, while the center and the card it was given
    // still exist.
    std::unique_ptr<HoverShortcuts> shortcuts;
};

} // namespace

TEST_F(HoverShortcutsTest, KeysActOnTheHoveredCardUnderFixedIdentifiers)
{
    shortcuts->mouseMoved(image, &card);
    // Other tests build on two of these numbers: 101 is Ctrl+S and 103 is Ctrl+E.
    for (quint32 id = 100; id <= 104; ++id)
        EXPECT_TRUE(center.isRegistered(id)) << id;
    for (const Hotkey& key : {kCtrlC, kCtrlS, kCtrlW, kCtrlE, kSpace})
        grabber->press(key);
    EXPECT_EQ(ran, (QStringList{"copy image", "save image", "close image", "edit image", "preview image"}));

    shortcuts->mouseLeft(image);
    EXPECT_TRUE(grabber->grabbed.isEmpty());
    EXPECT_FALSE(shortcuts->activeID());
}

TEST_F(HoverShortcutsTest, CtrlEOnATextCardIsNotTaken)
{
    text = addPasted("words").id;
    shortcuts->mouseMoved(text, &card);
    EXPECT_FALSE(grabber->grabbed.contains(kCtrlE)) << "another program keeps Ctrl+E";
    EXPECT_FALSE(center.isRegistered(103));
    // The direct route follows the same rule as the grabbed keys: false tells the caller that the
    // card did not use the key.
    EXPECT_FALSE(shortcuts->performCardAction(KeyCombo::from(kCtrlE)));
    EXPECT_TRUE(shortcuts->performCardAction(KeyCombo::from(kCtrlC)));
    EXPECT_EQ(ran, QStringList{"copy text"});
}

TEST_F(HoverShortcutsTest, PerformCardActionOnlyWhileACardIsHovered)
{
    EXPECT_FALSE(shortcuts->performCardAction(KeyCombo::from(kCtrlS)));
    shortcuts->mouseMoved(image, &card);
    EXPECT_TRUE(shortcuts->performCardAction(KeyCombo::from(kCtrlS)));
    // Modifiers must match exactly: Ctrl+Shift+S is not taken for Ctrl+S.
    EXPECT_FALSE(shortcuts->performCardAction(KeyCombo::from(Hotkey(1, HotkeyModifiers::command | HotkeyModifiers::shift))));
    EXPECT_EQ(ran, QStringList{"save image"});
    // The card's item is gone: the edit key still belongs to the card.
    store->deleteItems({image});
    EXPECT_TRUE(shortcuts->performCardAction(KeyCombo::from(kCtrlE)));
}

TEST_F(HoverShortcutsTest, AKeyHeldElsewhereLeavesTheOthers)
{
    // The grabber refuses this key, as if another program held it. Only its identifier stays
    // unregistered.
    grabber->heldElsewhere.insert(kCtrlS);
    shortcuts->mouseMoved(image, &card);
    EXPECT_FALSE(center.isRegistered(101));
    grabber->press(kCtrlC);
    EXPECT_EQ(ran, QStringList{"copy image"});
}

TEST_F(HoverShortcutsTest, ReleasedSixSecondsAfterTheLastMove)
{
    shortcuts->mouseMoved(image, &card);
    now += 5900ms;
    shortcuts->mouseMoved(image, &card); // a move restarts the six seconds
    // The clock now stands 11.8 s after the first move but 5.9 s after the second, so only a
    // restarted limit keeps the card active.
    now += 5900ms;
    // Two check periods of real time let the check run and decide to keep the keys.
    QTest::qWait(2 * HoverShortcuts::checkMs);
    EXPECT_TRUE(shortcuts->activeID()) << "moved 5.9 s ago";
    // Exactly six seconds since the last move, so the limit itself already releases.
    now += 100ms;
    EXPECT_TRUE(waitUntil([&] { return !shortcuts->activeID(); }, 5000));
    EXPECT_TRUE(grabber->grabbed.isEmpty());
}

TEST_F(HoverShortcutsTest, ReleasedWhenThePointerOrTheCardGoes)
{
    shortcuts->mouseMoved(image, &card);
    // No leave is reported here: the periodic check has to notice by itself that the pointer is
    // outside.
    pointer = {10, 10};
    EXPECT_TRUE(waitUntil([&] { return !shortcuts->activeID(); }, 5000)) << "pointer outside the card";

    pointer = {150, 150};
    shortcuts->mouseMoved(image, &card);
    card.hide();
    EXPECT_TRUE(waitUntil([&] { return !shortcuts->activeID(); }, 5000)) << "card hidden";
}

TEST_F(HoverShortcutsTest, MovingToAnotherCardRegistersAgain)
{
    const QUuid other = addShot("other.png").id;
    shortcuts->mouseMoved(image, &card);
    // Both calls pass the same widget, so the new id alone has to cause the switch.
    shortcuts->mouseMoved(other, &card);
    EXPECT_EQ(shortcuts->activeID(), other);
    for (quint32 id = 100; id <= 104; ++id)
        EXPECT_TRUE(center.isRegistered(id)) << id;
    shortcuts->mouseLeft(image); // the old card's leave comes late: changes nothing
    grabber->press(kSpace);
    EXPECT_EQ(ran, QStringList{"preview other"});
}
