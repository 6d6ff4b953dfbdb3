#pragma once

#include <QRect>

namespace kivano::WindowPlacement {

// Where a window goes on a screen's usable area: where it is when it lies wholly inside,
// otherwise no larger than the area and centred on it.
QRect onVisibleFrame(const QRect& frame, const QRect& visible);

} // namespace kivano::WindowPlacement
