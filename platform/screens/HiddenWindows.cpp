#include "platform/screens/HiddenWindows.h"

#include "platform/x11/WindowShape.h"
#include "platform/x11/X11.h"

#include <QGuiApplication>
#include <QWindow>
#include <vector>
#include <xcb/shape.h>

namespace kivano {

namespace {

// The window the server shows at the top of the tree: the window manager's frame around a
// managed window, the window itself otherwise.
xcb_window_t topmostAncestor(xcb_connection_t* c, xcb_window_t window, xcb_window_t root)
{
    for (;;) {
        const X11::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree || tree->parent == root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}

bool isOverrideRedirect(xcb_connection_t* c, xcb_window_t window)
{
    const X11::Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return attributes && attributes->override_redirect;
}

void setBoundingShape(xcb_connection_t* c, xcb_window_t window, const QRegion& shape)
{
    std::vector<xcb_rectangle_t> raw;
    for (const QRect& r : shape)
        raw.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                         uint32_t(raw.size()), raw.data());
}

} // namespace

HiddenWindows HiddenWindows::hideAllExcept(const QSet<quint32>& keep)
{
    HiddenWindows hidden;
    xcb_connection_t* c = X11::connection();
    if (!c)
        return hidden;
    const xcb_window_t root = X11::rootWindow();
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || !window->handle())
            continue;
        const auto id = quint32(window->winId());
        if (keep.contains(id))
            continue;
        // A window manager redirects requests to map its frames, so a managed window is emptied
        // of its shape instead of being unmapped: it stays managed, mapped and in place.
        const xcb_window_t shown = topmostAncestor(c, id, root);
        Hidden entry{window, id, shown, isOverrideRedirect(c, shown), std::nullopt};
        if (entry.unmapped) {
            xcb_unmap_window(c, shown);
        } else {
            entry.shape = X11::boundingShape(c, shown);
            setBoundingShape(c, shown, {});
        }
        hidden.windows_.append(entry);
    }
    if (!hidden.isEmpty())
        X11::sync(c);
    return hidden;
}

void HiddenWindows::restore()
{
    xcb_connection_t* c = X11::connection();
    if (!c || windows_.isEmpty())
        return;
    const xcb_window_t root = X11::rootWindow();
    for (const Hidden& entry : std::as_const(windows_)) {
        // A destroyed window's id may belong to a newer window by now.
        if (!entry.qtWindow || !entry.qtWindow->handle() || quint32(entry.qtWindow->winId()) != entry.client)
            continue;
        const bool shown = entry.qtWindow->isVisible();
        if (entry.unmapped) {
            if (shown)
                xcb_map_window(c, entry.window);
            continue;
        }
        // A frame goes with its hidden client, and a client shown again may have a new one.
        if (entry.window != entry.client && (!shown || topmostAncestor(c, entry.client, root) != entry.window))
            continue;
        if (entry.shape)
            setBoundingShape(c, entry.window, *entry.shape);
        else
            xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, entry.window, 0, 0, XCB_PIXMAP_NONE);
    }
    xcb_flush(c);
    windows_.clear();
}

} // namespace kivano
