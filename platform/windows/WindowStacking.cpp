/*
 * Reads the window manager's stacking list from the root window in one request and reverses it.
 */
#include "platform/windows/WindowStacking.h"

#include "platform/x11/X11.h"

#include <algorithm>

namespace kivano::WindowStacking {

QList<quint32> frontToBack()
{
    QList<quint32> windows;
    xcb_connection_t* c = X11::connection();
    if (!c)
        return windows;
    const xcb_atom_t property = X11::atom("_NET_CLIENT_LIST_STACKING");
    const X11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, X11::rootWindow(), property, XCB_ATOM_WINDOW, 0, 4096), nullptr));
    // A missing property is answered with format 0 and so gives the empty list.
    if (!reply || reply->format != 32)
        return windows;
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, four to a window: 12 bytes are three windows. The request reads at
    // most 4096 of them.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    windows = QList<quint32>(values, values + count);
    // The property lists bottom to top.
    std::reverse(windows.begin(), windows.end());
    return windows;
}

} // namespace kivano::WindowStacking
