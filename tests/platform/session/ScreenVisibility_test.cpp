#include "platform/session/DisplayPower.h"
#include "platform/session/ScreenVisibility.h"
#include "support/PrivateBus.h"
#include "support/XSession.h"

#include <QDBusConnection>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/dpms.h>

#include <atomic>

using namespace kivano;
using kivano::test::PrivateBus;
using kivano::test::waitUntil;

namespace {

class ScreenSaverStub : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    std::atomic<bool> active{false};
public slots:
    bool GetActive() { return active; }
};

class SessionStub : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
    Q_PROPERTY(bool Active READ isActive)
public:
    std::atomic<bool> locked{false};
    std::atomic<bool> active{true};
    bool lockedHint() const { return locked; }
    bool isActive() const { return active; }
};

// The desktop's screen saver and logind's session of the test, answering from a thread of
// their own: a caller that waited for them would get their answer at once.
class Services {
public:
    explicit Services(PrivateBus& bus) : bus_(bus.connect("services"))
    {
        thread_.start();
        saver.moveToThread(&thread_);
        session.moveToThread(&thread_);
        bus_.registerObject("/org/freedesktop/ScreenSaver", &saver, QDBusConnection::ExportAllSlots);
        bus_.registerObject("/org/freedesktop/login1/session/auto", &session, QDBusConnection::ExportAllProperties);
        bus_.registerService("org.freedesktop.ScreenSaver");
        bus_.registerService("org.freedesktop.login1");
    }
    ~Services()
    {
        bus_.unregisterObject("/org/freedesktop/ScreenSaver");
        bus_.unregisterObject("/org/freedesktop/login1/session/auto");
        thread_.quit();
        thread_.wait();
    }
    bool isConnected() const { return bus_.isConnected(); }
    void leave()
    {
        bus_.unregisterService("org.freedesktop.ScreenSaver");
        bus_.unregisterService("org.freedesktop.login1");
    }

    ScreenSaverStub saver;
    SessionStub session;

private:
    QDBusConnection bus_;
    QThread thread_;
};

} // namespace

TEST(ScreenVisibility, FollowsTheScreenSaverAndTheSessionWithoutWaitingForThem)
{
    PrivateBus bus;
    Services services(bus);
    ASSERT_TRUE(services.isConnected());
    const QDBusConnection client = bus.connect("visibility");
    ScreenVisibility visibility(client, client);

    services.saver.active = true;
    EXPECT_FALSE(visibility.isScreenUnseen()) << "a read gives the answers it has, and none has come yet";
    EXPECT_TRUE(waitUntil([&] { return visibility.isScreenUnseen(); })) << "screen saver on";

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
        EXPECT_TRUE(waitUntil([&] { return visibility.isScreenUnseen() == step.unseen; })) << step.state;
    }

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
    ScreenVisibility visibility(client, QDBusConnection(QStringLiteral("never connected")));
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

#include "ScreenVisibility_test.moc"
