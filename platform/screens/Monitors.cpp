/*
 * Reads the monitor layout and the pointer from X11 and matches monitors to Qt's screens. RandR is
 * asked first; Qt's screens stand in when there is no X connection or RandR yields nothing, and
 * both kinds of list leave through the same ordering. A monitor and a Qt screen meet through the
 * number derived from the name, so geometry plays no part in that match.
 */
#include "platform/screens/Monitors.h"

#include "platform/x11/X11.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <xcb/randr.h>

namespace kivano::Monitors {

namespace {

// The primary flag stays false here, even for the screen Qt regards as primary.
QList<MonitorInfo> fromQtScreens()
{
    QList<MonitorInfo> monitors;
    for (const QScreen* screen : QGuiApplication::screens())
        monitors.append({screen->name(), screen->geometry(), false});
    return monitors;
}

} // namespace

QList<MonitorInfo> fromRandr(xcb_connection_t* connection, xcb_window_t root)
{
    QList<MonitorInfo> monitors;
    // The last argument, 1, asks for active monitors only.
    auto* reply = xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr);
    if (!reply)
        return monitors;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem; xcb_randr_monitor_info_next(&it)) {
        // This points into the reply, so the name and rectangle must be copied out before the
        // reply is freed.
        const xcb_randr_monitor_info_t* info = it.data;
        monitors.append({X11::atomName(connection, info->name),
                         QRect(info->x, info->y, info->width, info->height), info->primary != 0});
    }
    std::free(reply);
    return monitors;
}

QList<MonitorInfo> list()
{
    xcb_connection_t* connection = X11::connection();
    QList<MonitorInfo> monitors = connection ? fromRandr(connection, X11::rootWindow()) : QList<MonitorInfo>{};
    if (monitors.isEmpty())
        monitors = fromQtScreens();
    return Displays::inSharedOrder(monitors);
}

std::optional<QPoint> pointer()
{
    xcb_connection_t* connection = X11::connection();
    if (!connection)
        return QCursor::pos();
    auto* reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, X11::rootWindow()), nullptr);
    if (!reply)
        return std::nullopt;
    // Root coordinates are in the same native pixels as the monitor rectangles, so the two compare
    // directly.
    const QPoint position(reply->root_x, reply->root_y);
    std::free(reply);
    return position;
}

std::optional<quint32> displayUnderPointer()
{
    const auto position = pointer();
    if (!position)
        return std::nullopt;
    for (const MonitorInfo& monitor : list()) {
        // A 1920 pixel wide monitor at x 0 holds 0 to 1919; x 1920 belongs to its right-hand
        // neighbour.
        if (monitor.nativeGeometry.contains(*position))
            return monitor.displayNumber();
    }
    return std::nullopt;
}

quint32 displayNumber(const QScreen* screen)
{
    return Displays::displayNumber(screen->name());
}

QScreen* screen(quint32 number)
{
    for (QScreen* candidate : QGuiApplication::screens()) {
        if (displayNumber(candidate) == number)
            return candidate;
    }
    return nullptr;
}

} // namespace kivano::Monitors
