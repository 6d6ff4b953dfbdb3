/*
 * Reads which window is in front from a property of the root window and asks the window manager to
 * change it with a client message, on Qt's own X connection. Watching adds root property changes
 * to the events Qt selected and installs a native event filter; when the active-window property
 * changes, the filter reads it again and emits the app. No window state is kept between calls, so
 * a target is checked against the server just before it is activated.
 */
#include "platform/workspace/X11AppActivation.h"

#include "platform/process/PerApplication.h"
#include "platform/x11/X11.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace kivano {

namespace {

constexpr quint32 kSourcePager = 2;

// A window made by our own connection carries our resource-id base, whether or not it has
// named its process yet.
bool isOwnWindow(xcb_connection_t* c, xcb_window_t window)
{
    // The server gives each client a base and a mask of the bits it may vary, so clearing those
    // bits leaves the creator's base. With base 0x400000 and mask 0x1fffff, window 0x40000a gives
    // 0x400000 and is ours; 0x60000a gives 0x600000 and is not.
    const xcb_setup_t* setup = xcb_get_setup(c);
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

bool windowExists(xcb_window_t window)
{
    xcb_connection_t* c = X11::connection();
    xcb_generic_error_t* error = nullptr;
    // A window that is gone answers with an error in place of a reply. One of the two pointers
    // stays null, which free() accepts.
    auto* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error);
    const bool exists = reply != nullptr;
    std::free(reply);
    std::free(error);
    return exists;
}

} // namespace

AppActivation& AppActivation::system()
{
    return PerApplication::object<X11AppActivation>([] { return new X11AppActivation; });
}

X11AppActivation::X11AppActivation() = default;

X11AppActivation::~X11AppActivation()
{
    // At exit the application object may be gone already, and its filter list with it.
    if (watching_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::optional<RunningApp> X11AppActivation::frontmostApp() const
{
    if (!X11::connection() || !X11::hasWindowManager())
        return std::nullopt;
    const auto window =
        X11::cardinalProperty(X11::rootWindow(), X11::atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE)
        return std::nullopt;
    if (isOwnWindow(X11::connection(), *window))
        return RunningApp{*window, QCoreApplication::applicationPid()};
    const auto pid = X11::cardinalProperty(*window, X11::atom("_NET_WM_PID"), XCB_ATOM_CARDINAL);
    // Pid 0 stands for a window that names no process; isTerminated() then goes by the window
    // alone.
    return RunningApp{*window, pid.value_or(0)};
}

bool X11AppActivation::isTerminated(const RunningApp& app) const
{
    if (!X11::connection() || !windowExists(app.window))
        return true;
    // Signal 0 delivers nothing and only tests for the process. EPERM would mean it exists under
    // another user, so only ESRCH counts as ended. A pid of 0 must not reach kill(), which would
    // take it as our own process group.
    return app.pid > 0 && ::kill(pid_t(app.pid), 0) != 0 && errno == ESRCH;
}

bool X11AppActivation::activate(const RunningApp& app)
{
    xcb_connection_t* c = X11::connection();
    // The message below gets no answer, so a dead target has to be caught here. True means that
    // the request was sent, not that the window came to the front.
    if (!c || !X11::hasWindowManager() || isTerminated(app))
        return false;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = app.window;
    event.type = X11::atom("_NET_ACTIVE_WINDOW");
    event.data.data32[0] = kSourcePager;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, X11::rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    return true;
}

void X11AppActivation::deactivate()
{
    xcb_connection_t* c = X11::connection();
    if (!c || !X11::hasWindowManager())
        return;
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
    xcb_flush(c);
}

void X11AppActivation::startWatching()
{
    xcb_connection_t* c = X11::connection();
    if (watching_ || !c)
        return;
    watching_ = true;
    // Event masks are per client: add ours to what Qt already selected on the root.
    const xcb_window_t root = X11::rootWindow();
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
    // Setting the mask replaces this client's whole mask on the root, so writing the property bit
    // alone would cut Qt off from the events it selected.
    const quint32 mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
    std::free(attributes);
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool X11AppActivation::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events made by SendEvent; without it 0x9c compares equal to
    // PropertyNotify, 0x1c.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (notify->window != X11::rootWindow() || notify->atom != X11::atom("_NET_ACTIVE_WINDOW"))
        return false;
    // The event says only that the property changed, so its value is read anew. When no window is
    // active nothing is emitted.
    if (const auto app = frontmostApp())
        emit appActivated(*app);
    // False passes the event on, so that Qt still handles it.
    return false;
}

} // namespace kivano
