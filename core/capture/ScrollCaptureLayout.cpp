/*
 * Tries the panel below the region, then above, then inside, and cuts the frames only in the last
 * case.
 */
#include "core/capture/ScrollCaptureLayout.h"

#include <algorithm>

namespace kivano {

ScrollCaptureLayout ScrollCaptureLayout::make(const QRectF& region, const QRectF& visible)
{
    ScrollCaptureLayout layout;
    double x = region.center().x() - panelWidth / 2;
    x = std::max(x, visible.left() + edgeMargin);
    // Applied last, so the right margin wins when the frame is too narrow for both.
    x = std::min(x, visible.right() - panelWidth - edgeMargin);
    // Lower-left origin: a rectangle's top() is its lowest y, bottom() its highest.
    const double regionBottom = region.top();
    const double regionTop = region.bottom();
    double y = regionBottom - panelHeight - gap;
    if (y < visible.top() + edgeMargin) {
        y = regionTop + gap;
        layout.placement = Placement::above;
        if (y + panelHeight > visible.bottom() - edgeMargin) {
            y = regionBottom + gap;
            layout.placement = Placement::inside;
        }
    }
    layout.panel = QRectF(x, y, panelWidth, panelHeight);
    layout.grabbed = region;
    // Raises the lower edge above the panel: with the region's bottom at 0, frames start at 14 +
    // 52 + 4 = 70. The minimum keeps a low region from getting a negative height.
    if (layout.placement == Placement::inside)
        layout.grabbed.setTop(std::min(regionTop, y + panelHeight + bandMargin));
    return layout;
}

} // namespace kivano
