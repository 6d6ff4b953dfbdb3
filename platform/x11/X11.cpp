/*
 * Small helpers over xcb: some use the connection Qt opened and share a cache of atoms, others
 * work on a connection passed in or opened here. Requests that need an answer block for a round
 * trip to the server. On Qt's connection, a missing display, window or reply shows as null, None,
 * false or an empty optional, so callers can chain the calls without checking each step.
 */
#include "platform/x11/X11.h"

#include <QGuiApplication>
#include <QHash>

#include <cstdlib>

namespace kivano::X11 {

xcb_connection_t* connection()
{
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

xcb_window_t rootWindow()
{
    xcb_connection_t* c = connection();
    return c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data->root : xcb_window_t(XCB_WINDOW_NONE);
}

namespace {

// The atoms are those of the application's server, and go with the application.
QHash<QByteArray, xcb_atom_t>& knownAtoms()
{
    static QHash<QByteArray, xcb_atom_t> known;
    return known;
}

void forgetAtoms()
{
    knownAtoms().clear();
}

} // namespace

xcb_atom_t atom(const char* name)
{
    QHash<QByteArray, xcb_atom_t>& known = knownAtoms();
    xcb_connection_t* c = connection();
    // Comes before the lookup, so that without a connection even a known name gives None.
    if (!c)
        return XCB_ATOM_NONE;
    if (const auto it = known.constFind(name); it != known.constEnd())
        return *it;
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    // A failed request is not remembered, so the next call asks again.
    if (result != XCB_ATOM_NONE) {
        // The first atom stored registers the cleanup. As the cleanup empties the table, a later
        // application object registers it anew, once for each application.
        if (known.isEmpty())
            qAddPostRoutine(forgetAtoms);
        known.insert(name, result);
    }
    return result;
}

QString atomName(xcb_connection_t* c, xcb_atom_t atom)
{
    auto* reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr);
    if (!reply)
        return {};
    // The reply does not end the name with a null, so its length must be passed.
    const QString name = QString::fromUtf8(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    std::free(reply);
    return name;
}

std::optional<quint32> cardinalProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    xcb_connection_t* c = connection();
    if (!c || window == XCB_WINDOW_NONE || property == XCB_ATOM_NONE)
        return std::nullopt;
    auto* reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr);
    std::optional<quint32> value;
    // An absent property or one of another type still gives a reply, but without a value, which
    // the length check rejects. Other formats are rejected because their bytes do not form one
    // 32-bit number.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const quint32*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

bool hasWindowManager()
{
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const auto child = cardinalProperty(rootWindow(), check, XCB_ATOM_WINDOW);
    // The root's property can outlive a window manager that crashed. If the root names 0x200005,
    // that window must exist and hold 0x200005 too; a stale id fails the second read.
    return child && *child != XCB_WINDOW_NONE && cardinalProperty(*child, check, XCB_ATOM_WINDOW) == child;
}

std::optional<QString> displayProblem()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // An unset variable is checked like xcb; a value such as offscreen skips the check.
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return std::nullopt;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        if (!qgetenv("WAYLAND_DISPLAY").isEmpty())
            return QStringLiteral("needs an X11 display, but this Wayland session offers none "
                                  "(DISPLAY is not set; start Xwayland or log in to an X11 session)");
        return QStringLiteral("needs an X11 display, but DISPLAY is not set");
    }
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    // xcb_connect() does not return null on failure but a connection in an error state, which
    // still goes through xcb_disconnect().
    const bool reachable = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    if (!reachable)
        return QStringLiteral("needs an X11 display, but no X server answers on DISPLAY=%1")
            .arg(QString::fromLocal8Bit(display));
    return std::nullopt;
}

void sync(xcb_connection_t* connection)
{
    // The server handles the requests of one connection in order, so any reply proves that the
    // earlier ones are done. The focus itself is not used.
    const Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

Connection::Connection()
    : connection_(xcb_connect(nullptr, nullptr))
{
}

Connection::~Connection()
{
    xcb_disconnect(connection_);
}

bool Connection::isValid() const
{
    // Also turns false when a working connection breaks later, and then stays so.
    return connection_ && xcb_connection_has_error(connection_) == 0;
}

xcb_window_t Connection::root() const
{
    // Needs a valid connection: xcb_get_setup() gives null for a failed one.
    return xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

} // namespace kivano::X11
