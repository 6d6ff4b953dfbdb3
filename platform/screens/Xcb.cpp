/*
 * Wraps plain xcb for code that brings its own connection: finding the root window, interning
 * atoms, waiting for the server and listing monitors. Connection opens and closes a private link
 * to the display, while qtConnection() lends out the one Qt owns. The monitor list falls back to
 * the whole root window when RandR gives nothing, and is sorted before it is returned.
 */
#include "platform/screens/Xcb.h"

#include <QGuiApplication>
#include <cstring>
#include <xcb/randr.h>

namespace kivano::Xcb {

// Null without an application object or when Qt does not run on X11. The connection stays Qt's, so
// callers must not disconnect it.
xcb_connection_t* qtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Needs a connection that was set up successfully, as the screen list comes from its setup data.
xcb_window_t root(xcb_connection_t* connection)
{
    int screen = 0;
    // Null means the DISPLAY variable: ":0.1" selects screen 1. The loop below stops at the last
    // screen if the number is too high.
    xcb_parse_display(nullptr, nullptr, nullptr, &screen);
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && it.rem > 1; ++i)
        xcb_screen_next(&it);
    return it.data->root;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // The 0 lets the server create the atom if the name is new.
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

void sync(xcb_connection_t* connection)
{
    // The server handles a connection's requests in order, so once this reply is here all earlier
    // ones have been processed. The focus itself is of no interest.
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

namespace {

QString atomName(xcb_connection_t* connection, xcb_atom_t atom)
{
    const Reply<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (!reply)
        return {};
    return QString::fromUtf8(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

MonitorInfo wholeRoot(xcb_connection_t* connection)
{
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, root(connection)), nullptr));
    // If the geometry cannot be read the entry still exists, with a null rectangle.
    return {QStringLiteral("screen"), geometry ? QRect(0, 0, geometry->width, geometry->height) : QRect(), false};
}

} // namespace

QList<MonitorInfo> monitors(xcb_connection_t* connection)
{
    // RandR answers requests only once the client has told it which version it speaks.
    const Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 6), nullptr));
    QList<MonitorInfo> found;
    const Reply<xcb_randr_get_monitors_reply_t> reply(
        version ? xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root(connection), 1),
                                                nullptr)
                : nullptr);
    if (reply) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
             xcb_randr_monitor_info_next(&it)) {
            const xcb_randr_monitor_info_t* m = it.data;
            found.append({atomName(connection, m->name), QRect(m->x, m->y, m->width, m->height), m->primary != 0});
        }
    }
    // Callers thus get at least one monitor, even from a server without RandR.
    if (found.isEmpty())
        found.append(wholeRoot(connection));
    return MonitorOrder::sorted(found);
}

Connection::Connection()
    : connection_(xcb_connect(nullptr, nullptr))
{
}

// A failed connection must be released too: xcb_connect() returns an object even on failure.
Connection::~Connection()
{
    xcb_disconnect(connection_);
}

bool Connection::isValid() const
{
    // The error state is asked afresh, so this also turns false when the link breaks later.
    return connection_ && xcb_connection_has_error(connection_) == 0;
}

} // namespace kivano::Xcb
