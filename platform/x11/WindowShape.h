#pragma once

#include <QRegion>
#include <optional>
#include <xcb/xcb.h>

namespace kivano::X11 {

// The bounding shape of a window relative to its own origin; none when the window is not shaped
// or its shape cannot be read.
std::optional<QRegion> boundingShape(xcb_connection_t* connection, xcb_window_t window);

} // namespace kivano::X11
