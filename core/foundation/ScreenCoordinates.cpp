/*
 * Converts rectangles between bottom-up points and top-down pixels, rounding with saturation.
 */
#include "core/foundation/ScreenCoordinates.h"

#include <cmath>
#include <limits>

namespace kivano::ScreenCoordinates {

int roundHalfAway(double value)
{
    if (!std::isfinite(value))
        return 0;
    const double rounded = std::round(value);
    // Converting a double outside the int range is undefined, so such values stop at the limits.
    if (rounded >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(rounded);
}

QRect pixelRect(const QRectF& rect, double screenHeight, double scale)
{
    // At height 800 and scale 2, (10, 20, 100, 50) becomes (20, 1460, 200, 100).
    return QRect(roundHalfAway(rect.x() * scale), roundHalfAway((screenHeight - rect.y() - rect.height()) * scale),
                 roundHalfAway(rect.width() * scale), roundHalfAway(rect.height() * scale));
}

QRect nativeRect(const QRectF& rect, double screenHeight, double scale, QPoint monitorOrigin)
{
    return pixelRect(rect, screenHeight, scale).translated(monitorOrigin);
}

QRectF flipped(const QRectF& rect, const QRect& screen)
{
    // Not QRect::bottom(), which is one less than y plus height and would shift the flip by one.
    const double bottom = screen.y() + screen.height();
    return QRectF(rect.x(), bottom - rect.y() - rect.height(), rect.width(), rect.height());
}

} // namespace kivano::ScreenCoordinates
