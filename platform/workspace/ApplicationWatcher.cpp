/*
 * Has the X server report changes among the root's children and restarts a single-shot timer at
 * each destroyed window; applicationQuit is sent when the timer runs out. Events are only
 * observed, so Qt still gets them.
 */
#include "platform/workspace/ApplicationWatcher.h"

#include "platform/x11/X11.h"

#include <QCoreApplication>
#include <cstdlib>

namespace kivano {

namespace {

// Adds to the events this client hears on the root window without dropping those Qt asked for.
void addRootEvents(xcb_connection_t* connection, xcb_window_t root, uint32_t mask)
{
    auto* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr);
    // Setting the event mask replaces this client's whole mask on that window, and Qt shares the
    // connection, so the current mask is read first and extended.
    const uint32_t events = (attributes ? attributes->your_event_mask : 0) | mask;
    std::free(attributes);
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection);
}

} // namespace

ApplicationWatcher::ApplicationWatcher(QObject* parent) : QObject(parent)
{
    quiet_.setSingleShot(true);
    quiet_.setInterval(kQuietMs);
    connect(&quiet_, &QTimer::timeout, this, &ApplicationWatcher::applicationQuit);
    xcb_connection_t* connection = X11::connection();
    if (!connection)
        return;
    addRootEvents(connection, X11::rootWindow(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    QCoreApplication::instance()->installNativeEventFilter(this);
    filtering_ = true;
}

ApplicationWatcher::~ApplicationWatcher()
{
    // The flag is set only where the filter was installed, and the application object may already
    // be gone at shutdown.
    if (filtering_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool ApplicationWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The event field names the window the report was selected on; only reports made through the
    // root count. Starting a running timer restarts it: windows destroyed at 0, 100 and 200 ms
    // give one signal at about 450 ms.
    if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY &&
        reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->event == X11::rootWindow())
        quiet_.start();
    return false;
}

} // namespace kivano
