#pragma once

#include <QList>

namespace kivano::WindowStacking {

// The managed top-level windows of the screen, frontmost first, as the window manager stacks
// them (_NET_CLIENT_LIST_STACKING); empty without a window manager or off X11.
QList<quint32> frontToBack();

} // namespace kivano::WindowStacking
