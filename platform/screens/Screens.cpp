#include "platform/screens/Screens.h"

#include "core/MonitorOrder.h"
#include "platform/screens/Xcb.h"

#include <QCursor>
#include <QGuiApplication>
#include <cmath>

namespace kivano {

QPointF Screen::pointFromNative(QPoint native) const
{
    const QPoint local = native - nativeGeometry.topLeft();
    return QPointF(local.x() / scale, size().height() - local.y() / scale);
}

namespace Screens {

namespace {

QRect nativeOf(const QScreen* screen)
{
    const QRect logical = screen->geometry();
    const double ratio = screen->devicePixelRatio();
    return QRect(logical.topLeft(), QSize(int(std::lround(logical.width() * ratio)),
                                          int(std::lround(logical.height() * ratio))));
}

// On X11 each Qt screen keeps its monitor's native top-left corner and name.
QScreen* qtScreenFor(const MonitorInfo& monitor)
{
    QScreen* byPlace = nullptr;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().topLeft() != monitor.geometry.topLeft())
            continue;
        if (screen->name() == monitor.name)
            return screen;
        byPlace = byPlace ? byPlace : screen;
    }
    return byPlace;
}

Screen make(QScreen* screen, const MonitorInfo& monitor)
{
    return {screen, monitor.name, MonitorOrder::displayNumber(monitor.name), monitor.geometry,
            screen->devicePixelRatio()};
}

} // namespace

QList<Screen> list()
{
    QList<Screen> screens;
    if (xcb_connection_t* connection = Xcb::qtConnection()) {
        for (const MonitorInfo& monitor : Xcb::monitors(connection))
            if (QScreen* screen = qtScreenFor(monitor))
                screens.append(make(screen, monitor));
        return screens;
    }
    for (QScreen* screen : QGuiApplication::screens())
        screens.append(make(screen, {screen->name(), nativeOf(screen), screen == QGuiApplication::primaryScreen()}));
    return screens;
}

std::optional<Screen> withNumber(quint32 displayNumber)
{
    for (const Screen& screen : list())
        if (screen.displayNumber == displayNumber)
            return screen;
    return std::nullopt;
}

std::optional<quint32> displayNumber(const QScreen* qscreen)
{
    for (const Screen& screen : list())
        if (screen.qscreen == qscreen)
            return screen.displayNumber;
    return std::nullopt;
}

QPoint pointer()
{
    if (xcb_connection_t* connection = Xcb::qtConnection()) {
        const Xcb::Reply<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, Xcb::root(connection)), nullptr));
        if (reply)
            return QPoint(reply->root_x, reply->root_y);
    }
    const QPoint logical = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(logical);
    if (!screen)
        return logical;
    const QPoint origin = screen->geometry().topLeft();
    return origin + (logical - origin) * screen->devicePixelRatio();
}

std::optional<Screen> at(QPoint native)
{
    for (const Screen& screen : list())
        if (screen.nativeGeometry.contains(native))
            return screen;
    return std::nullopt;
}

std::optional<Screen> underMouse()
{
    const QList<Screen> screens = list();
    if (screens.isEmpty())
        return std::nullopt;
    const QPoint native = pointer();
    for (const Screen& screen : screens)
        if (screen.nativeGeometry.contains(native))
            return screen;
    for (const Screen& screen : screens)
        if (screen.qscreen == QGuiApplication::primaryScreen())
            return screen;
    return screens.first();
}

bool canCapture()
{
    const Xcb::Connection connection;
    if (!connection.isValid())
        return false;
    xcb_connection_t* c = connection.get();
    const Xcb::Reply<xcb_get_image_reply_t> pixel(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, Xcb::root(c), 0, 0, 1, 1, ~0u), nullptr));
    return pixel != nullptr;
}

} // namespace Screens

} // namespace kivano
