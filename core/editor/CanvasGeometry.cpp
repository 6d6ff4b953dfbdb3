/*
 * Fits the padded image into the canvas, centred, and converts points between the view and the
 * image with the resulting scale and origin. toImage and toView undo each other as long as the
 * scale is not zero.
 */
#include "core/editor/CanvasGeometry.h"

#include "core/capture/BackgroundRenderer.h"

#include <algorithm>

namespace kivano {

CanvasGeometry CanvasGeometry::make(const QRectF& bounds, QSize imageSize, double imageScale,
                                    const CaptureBackground& background)
{
    CanvasGeometry g;
    g.padding = background.kind == CaptureBackground::Kind::none
                    ? 0
                    : BackgroundRenderer::pad(imageSize, background.padding, imageScale);
    const QRectF inner = bounds.adjusted(inset, inset, -inset, -inset);
    const double totalWidth = imageSize.width() + 2 * g.padding;
    const double totalHeight = imageSize.height() + 2 * g.padding;
    if (inner.width() > 0 && inner.height() > 0 && totalWidth > 0 && totalHeight > 0) {
        // The first term caps the size at one image pixel per device pixel. For 3200 by 1200
        // pixels at image scale 2 in an inner area of 800 by 600, the smallest of 0.5, 0.25 and
        // 0.5 is 0.25.
        const double k = std::min({1 / imageScale, inner.width() / totalWidth, inner.height() / totalHeight});
        QRectF outer(0, 0, totalWidth * k, totalHeight * k);
        outer.moveCenter(bounds.center());
        g.outerRect = outer;
    }
    // Stays 0 when nothing fits, as outerRect is then empty; the maximum avoids dividing by zero.
    g.scale = g.outerRect.width() / std::max(1.0, totalWidth);
    const double margin = g.padding * g.scale;
    g.imageRect = g.outerRect.isEmpty() ? QRectF() : g.outerRect.adjusted(margin, margin, -margin, -margin);
    return g;
}

QPointF CanvasGeometry::toImage(QPointF view) const
{
    return {(view.x() - imageRect.left()) / scale, (view.y() - imageRect.top()) / scale};
}

QPointF CanvasGeometry::toView(QPointF image) const
{
    return {imageRect.left() + image.x() * scale, imageRect.top() + image.y() * scale};
}

} // namespace kivano
