/*
 * Computes the top-left corner of a panel beside the tray icon, or in a screen corner when the
 * icon's place is unknown. The first screen whose frame meets the anchor decides; its visible area
 * then limits the position.
 */
#include "core/install/OfferPlacement.h"

#include <algorithm>

namespace kivano::OfferPlacement {

std::optional<QPoint> origin(const std::optional<QRect>& anchor, const QList<Screen>& screens,
                             const std::optional<Screen>& fallback, QSize size)
{
    if (anchor && anchor->isValid()) {
        for (const Screen& screen : screens) {
            if (!screen.frame.intersects(*anchor))
                continue;
            const QRect v = screen.visible;
            int x = anchor->x() + anchor->width() / 2 - size.width() / 2;
            // The right limit is applied last and so wins for a panel too wide for both. With a
            // visible area from 0 to 1000, a width of 300 and an icon centred at 960, x goes from
            // 810 to 692.
            x = std::max(x, v.left() + kMargin);
            x = std::min(x, v.left() + v.width() - size.width() - kMargin);
            const bool lowerHalf = anchor->y() + anchor->height() / 2 > screen.frame.y() + screen.frame.height() / 2;
            int y = 0;
            // Starts from whichever is higher, the icon or the visible area's bottom edge: edge
            // 1040, icon top 1045 and height 200 give 1040 - 6 - 200 = 834.
            if (lowerHalf)
                y = std::max(std::min(v.top() + v.height(), anchor->top()) - kGap - size.height(), v.top());
            else
                y = std::min(std::max(v.top(), anchor->top() + anchor->height()) + kGap,
                             v.top() + v.height() - size.height());
            return QPoint(x, y);
        }
    }
    if (!fallback)
        return std::nullopt;
    const QRect v = fallback->visible;
    return QPoint(v.left() + v.width() - size.width() - kFallbackRight, v.top() + kFallbackTop);
}

} // namespace kivano::OfferPlacement
