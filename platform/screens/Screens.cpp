/*
 * Joins monitors with Qt's screens into Screen values, looks them up by number, point or pointer,
 * and converts between coordinate systems. Each lookup builds a fresh list, so a result is a
 * snapshot that a later change of monitors does not update. Native pixels run down from the upper
 * left, while a screen's own points run up from its lower-left corner.
 */
#include "platform/screens/Screens.h"

#include "platform/screens/Monitors.h"
#include "platform/x11/X11.h"

#include <QGuiApplication>

namespace kivano {

// For a 3840x2160 screen at (1920, 0) with scale 2, native (2920, 160) is locally (1000, 160) and
// becomes (500, 1080 - 80) = (500, 1000).
QPointF Screen::pointFromNative(QPoint native) const
{
    const QPoint local = native - nativeGeometry.topLeft();
    return QPointF(local.x() / scale, size().height() - local.y() / scale);
}

QRectF Screen::toGlobal(const QRectF& rect) const
{
    // Qt keeps each screen's native top-left corner and divides only its size by the ratio.
    const QPointF origin = qscreen ? QPointF(qscreen->geometry().topLeft()) : QPointF(nativeGeometry.topLeft());
    // The rectangle's top edge is its y plus its height, counted from below. On a screen 1080
    // points high at (1920, 0), a 300x200 rectangle at (100, 50) lands at (2020, 830).
    return QRectF(origin.x() + rect.x(), origin.y() + size().height() - rect.y() - rect.height(), rect.width(),
                  rect.height());
}

namespace Screens {

QList<Screen> list()
{
    QList<Screen> screens;
    for (const MonitorInfo& monitor : Monitors::list()) {
        const quint32 number = monitor.displayNumber();
        // A monitor without a matching Qt screen is left out, so the list can be shorter than the
        // monitor list, or empty.
        if (QScreen* screen = Monitors::screen(number))
            screens.append({screen, monitor.name, number, monitor.nativeGeometry, screen->devicePixelRatio()});
    }
    return screens;
}

std::optional<Screen> withNumber(quint32 displayNumber)
{
    for (const Screen& screen : list())
        if (screen.displayNumber == displayNumber)
            return screen;
    return std::nullopt;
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
    if (const std::optional<QPoint> pointer = Monitors::pointer())
        for (const Screen& screen : screens)
            if (screen.nativeGeometry.contains(*pointer))
                return screen;
    // Reached when the pointer cannot be read or lies outside the listed screens, as in a gap
    // between monitors of unequal height.
    for (const Screen& screen : screens)
        if (screen.qscreen == QGuiApplication::primaryScreen())
            return screen;
    return screens.first();
}

bool canCapture()
{
    const X11::Connection connection;
    if (!connection.isValid())
        return false;
    xcb_connection_t* c = connection.get();
    // A refused request gives a null reply, so the pixel's value does not matter.
    const X11::Reply<xcb_get_image_reply_t> pixel(xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, connection.root(), 0, 0, 1, 1, ~0u), nullptr));
    return pixel != nullptr;
}

} // namespace Screens

} // namespace kivano
