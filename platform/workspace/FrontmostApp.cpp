#include "platform/workspace/FrontmostApp.h"

#include "platform/screens/Xcb.h"

#include <QByteArray>
#include <QList>
#include <cstring>
#include <unistd.h>

namespace kivano::FrontmostApp {

namespace {

QByteArray property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    const Xcb::Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 1024), nullptr));
    if (!reply || reply->type == XCB_NONE)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

std::optional<quint32> cardinal(const QByteArray& value)
{
    if (value.size() < 4)
        return std::nullopt;
    quint32 number = 0;
    std::memcpy(&number, value.constData(), 4);
    return number;
}

} // namespace

std::optional<QString> name()
{
    xcb_connection_t* c = Xcb::qtConnection();
    if (!c)
        return std::nullopt;
    const std::optional<quint32> active =
        cardinal(property(c, Xcb::root(c), Xcb::atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW));
    if (!active || *active == XCB_NONE)
        return std::nullopt;
    const std::optional<quint32> pid = cardinal(property(c, *active, Xcb::atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL));
    if (pid && qint64(*pid) == qint64(getpid()))
        return std::nullopt;
    // WM_CLASS holds two NUL-terminated strings: the instance, then the class.
    const QList<QByteArray> parts = property(c, *active, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    if (parts.size() < 2 || parts[1].isEmpty())
        return std::nullopt;
    return QString::fromLocal8Bit(parts[1]);
}

} // namespace kivano::FrontmostApp
