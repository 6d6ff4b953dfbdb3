/*
 * Checks when the screen counts as unseen, with the screen saver and session services played on a
 * private bus. ScreenVisibility answers a read at once from what it knows and emits changed when
 * answers arrive, so the tests set the service fields and then poll or wait while events run. Two
 * unknowns are kept apart: no answer yet counts as unseen, while a service that is absent or has
 * left counts as seen. The last test checks the display power rule alone.
 */
#include "platform/session/DisplayPower.h"
#include "platform/session/ScreenVisibility.h"
#include "support/PrivateBus.h"
#include "support/SessionServices.h"
#include "support/XSession.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <xcb/dpms.h>

using namespace kivano;
using kivano::test::PrivateBus;
using kivano::test::SessionServices;
using kivano::test::waitUntil;

TEST(ScreenVisibility, FollowsTheScreenSaverAndTheSessionWithoutWaitingForThem)
{
    PrivateBus bus;
    SessionServices services(bus);
    ASSERT_TRUE(services.isConnected());
    const QDBusConnection client = bus.connect("visibility");
    ScreenVisibility visibility(client, client);
    QSignalSpy changes(&visibility, &ScreenVisibility::changed);

    // The saver is on before the first read, so the result is true both before and after the first
    // answers. The changed signal is therefore the one thing that tells the two apart.
    services.saver.active = true;
    EXPECT_TRUE(visibility.isScreenUnseen()) << "a read gives the answers it has: none yet, which counts as unseen";
    ASSERT_TRUE(changes.wait()) << "the first answers";
    EXPECT_TRUE(visibility.isScreenUnseen()) << "screen saver on";

    // The expected result flips at each step, so each one needs a real change to pass. The first
    // also switches off the saver left on above.
    const struct {
        const char* state;
        bool saverActive;
        bool locked;
        bool active;
        bool unseen;
    } steps[] = {
        {"all clear", false, false, true, false},
        {"locked", false, true, true, true},
        {"unlocked", false, false, true, false},
        {"another session on the console", false, false, false, true},
        {"back on the console", false, false, true, false},
    };
    for (const auto& step : steps) {
        services.saver.active = step.saverActive;
        services.session.locked = step.locked;
        services.session.active = step.active;
        // Cleared before the wait, so that a signal from the previous step cannot satisfy the
        // check below.
        changes.clear();
        EXPECT_TRUE(waitUntil([&] { return visibility.isScreenUnseen() == step.unseen; })) << step.state;
        EXPECT_FALSE(changes.isEmpty()) << step.state << ": the change is signalled";
    }

    // Locked first, so that the departure of the services has a result to flip from unseen to
    // seen.
    services.session.locked = true;
    ASSERT_TRUE(waitUntil([&] { return visibility.isScreenUnseen(); }));
    services.leave();
    EXPECT_TRUE(waitUntil([&] { return !visibility.isScreenUnseen(); })) << "services that left count as seen";
}

TEST(ScreenVisibility, NoServicesMeansSeen)
{
    PrivateBus bus;
    const QDBusConnection client = bus.connect("lonely");
    ASSERT_TRUE(client.isConnected());
    // The first bus works but nobody on it offers the services; the second connection was never
    // opened. Both kinds of absence must end as seen.
    ScreenVisibility visibility(client, QDBusConnection(QStringLiteral("never connected")));
    QSignalSpy changes(&visibility, &ScreenVisibility::changed);
    EXPECT_TRUE(visibility.isScreenUnseen()) << "not known yet";
    ASSERT_TRUE(changes.wait()) << "the screen saver's refusal is an answer";
    // Repeated reads with events handled in between give late replies a chance to arrive: a
    // refusal, once known, must not fall back to the unseen of the unknown state.
    for (int read = 0; read < 20; ++read) {
        EXPECT_FALSE(visibility.isScreenUnseen());
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

TEST(DisplayPower, AsleepInEveryPowerSavingState)
{
    const struct {
        bool enabled;
        uint16_t level;
        bool asleep;
    } cases[] = {
        {true, XCB_DPMS_DPMS_MODE_ON, false},
        {true, XCB_DPMS_DPMS_MODE_STANDBY, true},
        {true, XCB_DPMS_DPMS_MODE_SUSPEND, true},
        {true, XCB_DPMS_DPMS_MODE_OFF, true},
        // With power management off the level is left over and means nothing.
        {false, XCB_DPMS_DPMS_MODE_OFF, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayPower::isAsleepState(c.enabled, c.level), c.asleep) << c.enabled << " " << c.level;
}

