#pragma once

#include "platform/session/ScreenVisibility.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>

namespace kivano::test {

class ScreenSaverStub : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    std::atomic<bool> active{false};
    // How many times it has been asked.
    std::atomic<int> asked{0};
public slots:
    bool GetActive()
    {
        ++asked;
        return active;
    }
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
class SessionServices {
public:
    explicit SessionServices(PrivateBus& bus);
    ~SessionServices();
    SessionServices(const SessionServices&) = delete;
    SessionServices& operator=(const SessionServices&) = delete;

    bool isConnected() const { return bus_.isConnected(); }
    // The services leave the bus.
    void leave();

    ScreenSaverStub saver;
    SessionStub session;

private:
    QDBusConnection bus_;
    QThread thread_;
};

// A session whose screen saver is on from before the first look, and the visibility read over
// it, ready to be handed to what must not show on a locked screen.
struct LockedScreen {
    LockedScreen() { services.saver.active = true; }

    std::function<bool()> isScreenUnseen()
    {
        return [this] { return visibility.isScreenUnseen(); };
    }
    std::function<void(QObject*, std::function<void()>)> onScreenChange()
    {
        return [this](QObject* context, std::function<void()> recheck) { visibility.onChange(context, recheck); };
    }
    // Each look asks the screen saver again: true once the answers to `looks` of them have come.
    bool waitForLooks(int looks);

    PrivateBus bus;
    SessionServices services{bus};
    QDBusConnection client{bus.connect("visibility")};
    ScreenVisibility visibility{client, client};
};

} // namespace kivano::test
