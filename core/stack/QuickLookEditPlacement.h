#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>

namespace kivano {

// Where the preview's edit button goes. Rectangles are in points with y growing upwards.
struct QuickLookEditPlacement {
    static constexpr double inset = 16;
    static constexpr double gap = 2;
    static constexpr double liftedY = 80;

    // Full screen: the lower right corner of `area`, 16 points in; when that would cover one of
    // `avoiding` (our floating panels), 16 points left of the leftmost of them and 80 points up.
    static QRectF frame(const QRectF& area, const QSizeF& size, const QList<QRectF>& avoiding);
    // Window mode: 2 points above the preview with right edges aligned, below it when the visible
    // frame has no room above (never under the visible frame's bottom), x kept inside it.
    static QRectF windowFrame(const QRectF& visible, const QRectF& preview, const QSizeF& size);
};

} // namespace kivano
