/*
 * Puts two stub objects on a bus connection and has them answer from a second thread, while the
 * test's thread sets and reads their atomic fields.
 */
#include "support/SessionServices.h"

#include "support/XSession.h"

#include <QCoreApplication>

namespace kivano::test {

SessionServices::SessionServices(PrivateBus& bus) : bus_(bus.connect("services"))
{
    thread_.start();
    // Qt delivers a call in the thread its object lives in, so the move comes before the
    // registration.
    saver.moveToThread(&thread_);
    session.moveToThread(&thread_);
    bus_.registerObject("/org/freedesktop/ScreenSaver", &saver, QDBusConnection::ExportAllSlots);
    bus_.registerObject("/org/freedesktop/login1/session/auto", &session, QDBusConnection::ExportAllProperties);
    // The names are claimed last, when the objects behind them can already answer.
    bus_.registerService("org.freedesktop.ScreenSaver");
    bus_.registerService("org.freedesktop.login1");
}

SessionServices::~SessionServices()
{
    bus_.unregisterObject("/org/freedesktop/ScreenSaver");
    bus_.unregisterObject("/org/freedesktop/login1/session/auto");
    thread_.quit();
    // A QThread must not be destroyed while it still runs.
    thread_.wait();
}

void SessionServices::leave()
{
    bus_.unregisterService("org.freedesktop.ScreenSaver");
    bus_.unregisterService("org.freedesktop.login1");
}

bool LockedScreen::waitForLooks(int looks)
{
    const bool looked = waitUntil([&] { return services.saver.asked >= looks; });
    // The count rises before the answer is sent; this hands on the replies that have arrived.
    QCoreApplication::processEvents();
    return looked;
}

} // namespace kivano::test
