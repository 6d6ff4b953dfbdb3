/*
 * Writes window-manager hints straight into the X11 properties of a widget's native window, which
 * winId creates if needed. Without an X11 connection both functions do nothing; otherwise they end
 * with a flush, because xcb buffers its requests.
 */
#include "platform/windows/WindowStates.h"

#include "platform/x11/X11.h"

#include <QWidget>
#include <xcb/xcb_icccm.h>

namespace kivano::WindowStates {

void keepAboveOnAllDesktops(QWidget* window)
{
    xcb_connection_t* c = X11::connection();
    if (!c)
        return;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t states[] = {X11::atom("_NET_WM_STATE_ABOVE"), X11::atom("_NET_WM_STATE_STICKY"),
                                 X11::atom("_NET_WM_STATE_SKIP_TASKBAR"), X11::atom("_NET_WM_STATE_SKIP_PAGER")};
    // Replace mode drops states set earlier, so the list has to be complete.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, X11::atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 4, states);
    const uint32_t allDesktops = 0xFFFFFFFFu;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, X11::atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    xcb_flush(c);
}

void fixAspect(QWidget* window, const QSize& ratio)
{
    xcb_connection_t* c = X11::connection();
    // A ratio with a zero or negative side counts as empty and leaves the hints untouched.
    if (!c || ratio.isEmpty())
        return;
    const auto id = xcb_window_t(window->winId());
    // Qt writes the other size hints itself; only the aspect is added to what it wrote.
    xcb_size_hints_t hints{};
    // The hints start zeroed, so if none can be read only the aspect is written.
    xcb_icccm_get_wm_normal_hints_reply(c, xcb_icccm_get_wm_normal_hints(c, id), &hints, nullptr);
    // The smallest and largest allowed ratios are the same: 16 by 9 goes in as both, which leaves
    // no other shape.
    xcb_icccm_size_hints_set_aspect(&hints, ratio.width(), ratio.height(), ratio.width(), ratio.height());
    xcb_icccm_set_wm_normal_hints(c, id, &hints);
    xcb_flush(c);
}

} // namespace kivano::WindowStates
