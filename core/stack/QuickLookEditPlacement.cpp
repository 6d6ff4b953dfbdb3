/*
 * Places the preview's edit button for full screen and for window mode. Both functions work with y
 * upwards, so top() is the lower edge of a rectangle and adding to y moves the button up.
 */
#include "core/stack/QuickLookEditPlacement.h"

#include <algorithm>
#include <optional>

namespace kivano {

QRectF QuickLookEditPlacement::frame(const QRectF& area, const QSizeF& size, const QList<QRectF>& avoiding)
{
    const QRectF corner(area.right() - inset - size.width(), area.top() + inset, size.width(), size.height());
    std::optional<double> leftmost;
    for (const QRectF& rect : avoiding) {
        // Tested against the unmoved corner, so panels elsewhere do not shift the button.
        if (rect.intersects(corner))
            leftmost = std::min(leftmost.value_or(rect.left()), rect.left());
    }
    if (!leftmost)
        return corner;
    // With the leftmost panel at 800 and a button 100 wide, x is 800 - 16 - 100 = 684; the area's
    // left inset is the lower limit.
    const double x = std::max(area.left() + inset, *leftmost - inset - size.width());
    const double y = std::min(area.top() + liftedY, area.bottom() - size.height() - inset);
    return QRectF(x, y, size.width(), size.height());
}

QRectF QuickLookEditPlacement::windowFrame(const QRectF& visible, const QRectF& preview, const QSizeF& size)
{
    // With y upwards, QRectF's top() is the lower edge and bottom() the upper one.
    const double above = preview.bottom() + gap;
    const double y = visible.bottom() >= above + size.height()
                         ? above
                         : std::max(visible.top(), preview.top() - size.height() - gap);
    // The right limit is applied last, so it wins when the button is wider than the visible frame.
    const double x = std::min(std::max(visible.left(), preview.right() - size.width()), visible.right() - size.width());
    return QRectF(x, y, size.width(), size.height());
}

} // namespace kivano
