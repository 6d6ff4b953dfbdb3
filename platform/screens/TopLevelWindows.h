#pragma once

#include <QList>
#include <QRect>
#include <QRegion>
#include <optional>

namespace kivano::TopLevelWindows {

// A window as a window picker sees it: its frame (decorations included) in native root pixels
// and the part of that frame it covers (its bounding shape; the whole frame when unshaped).
struct Window {
    QRect frame;
    QRegion shape; // relative to the frame's top-left
};

// The desktop's windows, topmost first: with a window manager, the clients of
// `_NET_CLIENT_LIST_STACKING` grown by their `_NET_FRAME_EXTENTS`; without one, the viewable
// children of the root. Skips our own process's windows. GUI thread.
QList<Window> stacking();

// The topmost window holding `point`.
std::optional<Window> at(const QList<Window>& windows, QPoint point);

} // namespace kivano::TopLevelWindows
