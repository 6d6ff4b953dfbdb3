#include "platform/screens/HiddenWindows.h"

#include "platform/screens/Xcb.h"

#include <QGuiApplication>
#include <QWindow>

namespace kivano {

namespace {

// The window the server shows at the top of the tree: the window manager's frame around a
// managed window, the window itself otherwise. Unmapping the frame leaves the window managed
// and in place, where unmapping the window itself would make the manager let go of it.
xcb_window_t topmostAncestor(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root)
{
    for (;;) {
        const Xcb::Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree || tree->parent == root || tree->parent == XCB_NONE)
            return window;
        window = tree->parent;
    }
}

} // namespace

HiddenWindows HiddenWindows::hideAllExcept(const QSet<quint32>& keep)
{
    HiddenWindows hidden;
    xcb_connection_t* connection = Xcb::qtConnection();
    if (!connection)
        return hidden;
    const xcb_window_t root = Xcb::root(connection);
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible() || !window->handle())
            continue;
        const auto id = quint32(window->winId());
        if (keep.contains(id))
            continue;
        const xcb_window_t shown = topmostAncestor(connection, id, root);
        xcb_unmap_window(connection, shown);
        hidden.windows_.append(shown);
    }
    if (!hidden.isEmpty())
        Xcb::sync(connection);
    return hidden;
}

void HiddenWindows::restore()
{
    xcb_connection_t* connection = Xcb::qtConnection();
    if (!connection || windows_.isEmpty())
        return;
    for (const quint32 id : std::as_const(windows_))
        xcb_map_window(connection, id);
    xcb_flush(connection);
    windows_.clear();
}

} // namespace kivano
