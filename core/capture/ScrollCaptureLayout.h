#pragma once

#include <QRectF>
#include <QSizeF>

namespace kivano {

// Where the scrolling capture's panel goes and which part of the region its frames take.
// Rectangles are in points with y growing upwards (lower-left origin), the region and the
// screen's visible frame in the same space.
struct ScrollCaptureLayout {
    static constexpr double panelWidth = 420;
    static constexpr double panelHeight = 52;
    static constexpr double gap = 14;        // between the region and the panel
    static constexpr double edgeMargin = 8;  // kept free at the edges of the visible frame
    static constexpr double bandMargin = 4;  // between the panel inside the region and the frames

    enum class Placement { below, above, inside };

    Placement placement = Placement::below;
    QRectF panel;   // the panel's frame
    QRectF grabbed; // the part of the region the frames show: the panel never lies in it

    // Below the region, else above it, else inside it at its bottom; kept within the visible
    // frame sideways. A panel inside the region takes its band out of the frames.
    static ScrollCaptureLayout make(const QRectF& region, const QRectF& visible);
};

} // namespace kivano
