#pragma once

#include "core/capture/Displays.h"

#include <QList>
#include <QPoint>
#include <optional>
#include <xcb/xcb.h>

class QScreen;

namespace kivano::Monitors {

// The monitors of the display in the shared order. On X11 they come from RandR; elsewhere (the
// offscreen platform) from Qt's screens.
QList<MonitorInfo> list();
// The RandR monitors as one connection of our own sees them (any thread), unordered.
QList<MonitorInfo> fromRandr(xcb_connection_t* connection, xcb_window_t root);

// The pointer's position in native root pixels; none when it cannot be read.
std::optional<QPoint> pointer();

// The display number of the monitor holding the pointer, the first in the shared order whose
// rectangle contains it; none when the pointer is outside every monitor.
std::optional<quint32> displayUnderPointer();

// Qt names each screen after its RandR monitor, so a screen and a monitor meet by name.
quint32 displayNumber(const QScreen* screen);
QScreen* screen(quint32 displayNumber);

} // namespace kivano::Monitors
