#pragma once

#include <QRectF>
#include <QSizeF>

// The region a recording covers on its screen.
namespace kivano::RecordingRegion {

// The smallest side, in points, a region may have after clipping.
constexpr double kMinimumSide = 16;

// `rect` (points, in the screen's own coordinates) made whole outward and kept within the
// rectangle from the origin to `screen`. Clipped before it is rounded, so a side as long as
// 1e300 becomes the screen's and never overflows an integer; empty when any value is not a number.
QRectF clipped(const QRectF& rect, QSizeF screen);

// Whether a clipped region is large enough to record.
bool isLargeEnough(const QRectF& region);

} // namespace kivano::RecordingRegion
