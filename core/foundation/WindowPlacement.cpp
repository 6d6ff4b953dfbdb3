/*
 * Leaves a window frame alone when it lies wholly inside the usable area, and otherwise recentres
 * it, cut to the area where it is larger.
 */
#include "core/foundation/WindowPlacement.h"

#include <cmath>

namespace kivano {

QRect WindowPlacement::onVisibleFrame(const QRect& frame, const QRect& visible)
{
    if (visible.contains(frame))
        return frame;
    return centred(frame.size(), visible);
}

QRect WindowPlacement::centred(const QSize& size, const QRect& visible)
{
    const int width = std::min(size.width(), visible.width());
    const int height = std::min(size.height(), visible.height());
    const double midX = visible.x() + visible.width() / 2.0;
    const double midY = visible.y() + visible.height() / 2.0;
    // The halves stay fractional until this single rounding: an area 1001 wide at x 0 and a window
    // 400 wide give 500.5 - 200 = 300.5, so x is 301.
    return QRect(int(std::lround(midX - width / 2.0)), int(std::lround(midY - height / 2.0)), width, height);
}

} // namespace kivano
