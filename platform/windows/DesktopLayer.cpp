/*
 * Sets up a desktop window in two steps: configure gives it its flags and window-manager
 * properties before it is mapped, and restack orders it afterwards, through Qt under a window
 * manager or by a direct request to the X server without one. The icon window is searched for anew
 * whenever it is needed, so one that appears or goes away is noticed at the next call. Without an
 * X11 connection only the Qt flags and attributes take effect.
 */
#include "platform/windows/DesktopLayer.h"

#include "platform/x11/X11.h"

#include <QList>
#include <QWidget>
#include <optional>
#include <vector>

namespace kivano::DesktopLayer {

namespace {

// Format 32 makes the length a count of 32-bit values, not of bytes. Replace mode discards
// whatever the property held before, so callers pass the complete list.
void setProperty(xcb_window_t window, const char* name, xcb_atom_t type, const std::vector<uint32_t>& values)
{
    xcb_change_property(X11::connection(), XCB_PROP_MODE_REPLACE, window, X11::atom(name), type, 32,
                        uint32_t(values.size()), values.data());
}

// A window may name several types in order of preference, so each of the first eight is compared.
// An unmapped desktop window does not count, whatever its type.
bool isIconWindow(xcb_connection_t* c, xcb_window_t window)
{
    const X11::Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return false;
    const xcb_atom_t desktop = X11::atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    const X11::Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, X11::atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 8), nullptr));
    if (!type || type->format != 32)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
    // The value length is in bytes and an atom takes four: 8 bytes are two atoms.
    for (int i = 0; i < xcb_get_property_value_length(type.get()) / 4; ++i)
        if (atoms[i] == desktop)
            return true;
    return false;
}

QList<xcb_window_t> windowList(const X11::Reply<xcb_get_property_reply_t>& reply)
{
    QList<xcb_window_t> windows;
    // A property that does not exist comes back with format 0, so it gives an empty list just as a
    // failed request does.
    if (!reply || reply->format != 32)
        return windows;
    const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        windows.append(ids[i]);
    return windows;
}

// The icon window: among the window manager's clients when one runs, else among the root's
// children.
std::optional<xcb_window_t> iconWindow()
{
    xcb_connection_t* c = X11::connection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = X11::rootWindow();
    QList<xcb_window_t> candidates = windowList(X11::Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, X11::atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 4096), nullptr)));
    // An empty client list is taken as no window manager running, and the direct children of the
    // root are tried instead.
    if (candidates.isEmpty()) {
        const X11::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
        if (tree)
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
                candidates.append(xcb_query_tree_children(tree.get())[i]);
    }
    // The first match wins. The X server lists children bottom to top, so in the fallback that is
    // the lowest desktop window.
    for (const xcb_window_t window : std::as_const(candidates))
        if (isIconWindow(c, window))
            return window;
    return std::nullopt;
}

} // namespace

void configure(QWidget* window)
{
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                           | Qt::WindowStaysOnBottomHint | Qt::NoDropShadowWindowHint);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setFocusPolicy(Qt::NoFocus);
    if (!X11::connection())
        return;
    // winId creates the native window if there is none yet, so the properties are in place before
    // it is mapped. The flags are set earlier so that it is created with them.
    const auto id = xcb_window_t(window->winId());
    setProperty(id, "_NET_WM_STATE", XCB_ATOM_ATOM,
                {X11::atom("_NET_WM_STATE_BELOW"), X11::atom("_NET_WM_STATE_STICKY"),
                 X11::atom("_NET_WM_STATE_SKIP_TASKBAR"), X11::atom("_NET_WM_STATE_SKIP_PAGER")});
    // This desktop number stands for all desktops.
    setProperty(id, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL, {0xFFFFFFFFu});
}

void restack(QWidget* window, bool aboveWidgets)
{
    xcb_connection_t* c = X11::connection();
    if (!c)
        return;
    if (X11::hasWindowManager()) {
        // The manager keeps the window in its layer of windows kept below the others.
        aboveWidgets ? window->raise() : window->lower();
        return;
    }
    // Without a manager there are no layers: just over the icon window, else at the bottom.
    const std::optional<xcb_window_t> icons = iconWindow();
    const auto id = xcb_window_t(window->winId());
    if (icons) {
        // The values must follow the order of the mask bits, lowest first: the sibling, then the
        // stack mode.
        const uint32_t values[] = {*icons, XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, id, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    } else {
        // With no sibling named, "below" means the bottom of the whole stack.
        const uint32_t bottom = XCB_STACK_MODE_BELOW;
        xcb_configure_window(c, id, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
    }
    // xcb buffers requests; without the flush the restacking could wait until something else is
    // sent.
    xcb_flush(c);
}

bool hasIconWindow()
{
    return iconWindow().has_value();
}

} // namespace kivano::DesktopLayer
