#pragma once

#include <QRect>

namespace kivano::WindowPlacement {

// Where a window goes on a screen's usable area: where it is when it lies wholly inside,
// otherwise no larger than the area and centred on it.
QRect onVisibleFrame(const QRect& frame, const QRect& visible);

// A window of `size` centred on a screen's usable area, no larger than the area.
QRect centred(const QSize& size, const QRect& visible);

} // namespace kivano::WindowPlacement
