/*
 * Asks the X server who owns the selection _NET_WM_CM_S followed by the screen number, which a
 * compositing manager holds while it runs. Nothing is kept between calls, so the answer follows a
 * compositor that starts or stops.
 */
#include "platform/windows/Compositor.h"

#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace kivano::Compositor {

namespace {

// The screen of "host:display.screen" that Qt opened; 0 when the name gives none.
int defaultScreenNumber()
{
    const QByteArray display = qgetenv("DISPLAY");
    const int colon = display.lastIndexOf(':');
    // Searching after the last colon keeps dots in the host name out: "a.b:0.1" gives 1, while
    // ":0" has no dot there and gives 0.
    const int dot = display.indexOf('.', colon + 1);
    return colon >= 0 && dot > colon ? display.mid(dot + 1).toInt() : 0;
}

} // namespace

bool isActive()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11)
        return false;
    xcb_connection_t* connection = x11->connection();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(defaultScreenNumber());
    // xcb allocates replies with malloc, so the pointer has to release them with free instead of
    // delete.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, name.size(), name.constData()), nullptr),
        &free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), &free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace kivano::Compositor
