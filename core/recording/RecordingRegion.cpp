/*
 * Turns a dragged rectangle into whole-point screen bounds and tests the result against the
 * minimum side.
 */
#include "core/recording/RecordingRegion.h"

#include <algorithm>
#include <cmath>

namespace kivano::RecordingRegion {

QRectF clipped(const QRectF& rect, QSizeF screen)
{
    const QRectF r = rect.normalized();
    for (const double edge : {r.left(), r.right(), r.top(), r.bottom()}) {
        // NaN compares false with everything, so clamping would let it through.
        if (std::isnan(edge))
            return {};
    }
    const auto clip = [](double low, double high, double limit) {
        // Edges 10.4 and 20.2 become 10 and 21. The outer clamp matters for a fractional limit:
        // with 100.5, rounding up gives 101 and must come back to 100.5.
        const double from = std::clamp(std::floor(std::clamp(low, 0.0, limit)), 0.0, limit);
        const double to = std::clamp(std::ceil(std::clamp(high, 0.0, limit)), 0.0, limit);
        return std::pair(from, std::max(from, to));
    };
    const auto [left, right] = clip(r.left(), r.right(), screen.width());
    const auto [top, bottom] = clip(r.top(), r.bottom(), screen.height());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

bool isLargeEnough(const QRectF& region)
{
    return region.width() >= kMinimumSide && region.height() >= kMinimumSide;
}

} // namespace kivano::RecordingRegion
