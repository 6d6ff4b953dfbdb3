/*
 * Builds a list of the desktop's windows, topmost first, and finds the one at a point. With a
 * window manager the list comes from the clients it publishes, each grown to its decorated frame;
 * without one it comes from the root's children. Every window gets a frame in root pixels and a
 * shape relative to that frame's corner, which lets the point lookup pass through cut-out parts to
 * the window below. Windows can close between two requests, so a missing reply for attributes or
 * geometry drops that window and the rest go on.
 */
#include "platform/screens/TopLevelWindows.h"

#include "platform/x11/WindowShape.h"
#include "platform/x11/X11.h"

#include <QCoreApplication>
#include <xcb/xcb.h>

namespace kivano::TopLevelWindows {

namespace {

std::optional<QRect> rootGeometry(xcb_connection_t* c, xcb_window_t window)
{
    // The x and y of this reply are relative to the parent, which may be a decoration frame, so
    // only the size is used and the origin is translated to the root separately.
    const X11::Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry)
        return std::nullopt;
    const X11::Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, X11::rootWindow(), 0, 0), nullptr));
    if (!at)
        return std::nullopt;
    return QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
}

// Reads a property of 32-bit values; a missing property, another type or another format gives an
// empty list. The 4096 counts 32-bit units, so longer lists are cut there.
QList<quint32> cardinals(xcb_connection_t* c, xcb_window_t window, const char* property, xcb_atom_t type)
{
    const X11::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, X11::atom(property), type, 0, 4096), nullptr));
    QList<quint32> values;
    if (!reply || reply->format != 32)
        return values;
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: four frame extents arrive as 16 bytes, which makes 4 values.
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        values.append(data[i]);
    return values;
}

// A window that does not state its process id counts as foreign and stays in the list.
bool isOurs(xcb_connection_t* c, xcb_window_t window)
{
    const QList<quint32> pid = cardinals(c, window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    return !pid.isEmpty() && qint64(pid.first()) == QCoreApplication::applicationPid();
}

// The window manager's frame around a client: its ancestor that is a child of the root.
xcb_window_t frameWindow(xcb_connection_t* c, xcb_window_t window)
{
    // Climbs one parent at a time until the parent is the root. A window that is itself a child of
    // the root comes back unchanged, which the caller takes as having no separate frame.
    for (;;) {
        const X11::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}

// A managed client: its frame from the extents, its shape where the client is shaped (the
// decorations stay whole) or else where the window manager shapes its frame (rounded corners).
std::optional<Window> client(xcb_connection_t* c, xcb_window_t window)
{
    const std::optional<QRect> area = rootGeometry(c, window);
    if (!area || isOurs(c, window))
        return std::nullopt;
    // The property lists left, right, top, bottom, while QMargins takes left, top, right, bottom.
    // Extents 1, 1, 30, 1 around an 800x600 client at (100, 130) give a frame of 802x631 at (99,
    // 100). Anything but four values means no decorations.
    const QList<quint32> extents = cardinals(c, window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
    const QMargins margins = extents.size() == 4 ? QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3]))
                                                 : QMargins();
    const QRect frame = area->marginsAdded(margins);
    QRegion shape(QRect(QPoint(), frame.size()));
    if (const std::optional<QRegion> clientShape = X11::boundingShape(c, window)) {
        const QPoint offset(margins.left(), margins.top());
        // Cutting out the client's rectangle leaves just the decorations; the client's own shape
        // is then put back, clipped to that rectangle so it cannot spill over them.
        shape -= QRect(offset, area->size());
        shape += clientShape->translated(offset) & QRect(offset, area->size());
        return Window{frame, shape};
    }
    // An unshaped client in a shaped frame: the window manager rounds its corners. (The frame
    // of a shaped client only follows the client's own shape, read above.)
    const xcb_window_t decorated = frameWindow(c, window);
    if (decorated != window) {
        const std::optional<QRegion> frameShape = X11::boundingShape(c, decorated);
        const std::optional<QRect> frameArea = rootGeometry(c, decorated);
        // The frame window may be larger than the extents say, so its shape is moved into our
        // frame's coordinates first. With the frame window at (89, 90) and our frame at (99, 100),
        // it shifts by (-10, -10).
        if (frameShape && frameArea)
            shape &= frameShape->translated(frameArea->topLeft() - frame.topLeft());
    }
    return Window{frame, shape};
}

// Viewable means that the window and all its ancestors are mapped. Input-only windows can be
// mapped too but show nothing, so they are excluded.
bool isViewable(xcb_connection_t* c, xcb_window_t window)
{
    const X11::Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
}

QList<Window> rootChildren(xcb_connection_t* c)
{
    QList<Window> windows;
    const X11::Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, X11::rootWindow()), nullptr));
    if (!tree)
        return windows;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    // The server lists children from bottom to top, so walking backwards puts the topmost first.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        if (!isViewable(c, children[i]) || isOurs(c, children[i]))
            continue;
        const std::optional<QRect> frame = rootGeometry(c, children[i]);
        if (!frame)
            continue;
        const QRegion whole(QRect(QPoint(), frame->size()));
        // An unshaped window covers its whole rectangle; a shape reaching beyond the rectangle is
        // cut to it.
        windows.append({*frame, X11::boundingShape(c, children[i]).value_or(whole) & whole});
    }
    return windows;
}

} // namespace

QList<Window> stacking()
{
    xcb_connection_t* c = X11::connection();
    if (!c)
        return {};
    if (!X11::hasWindowManager())
        return rootChildren(c);
    QList<Window> windows;
    const QList<quint32> clients = cardinals(c, X11::rootWindow(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    // This property also runs from bottom to top, hence the reverse walk.
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        if (!isViewable(c, *it))
            continue;
        if (const std::optional<Window> window = client(c, *it))
            windows.append(*window);
    }
    return windows;
}

std::optional<Window> at(const QList<Window>& windows, QPoint point)
{
    for (const Window& window : windows)
        if (window.shape.contains(point - window.frame.topLeft()))
            return window;
    return std::nullopt;
}

} // namespace kivano::TopLevelWindows
