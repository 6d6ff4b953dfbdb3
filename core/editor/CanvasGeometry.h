#pragma once

#include "core/capture/CaptureBackground.h"

#include <QPointF>
#include <QRectF>
#include <QSize>

namespace kivano {

// Where the editor canvas shows the image and its background padding, and the one mapping
// between the canvas's view points and image pixels. Recomputed from the current bounds.
struct CanvasGeometry {
    // Space kept free around the picture inside the canvas.
    static constexpr double inset = 24;

    double padding = 0;  // image pixels
    QRectF outerRect;    // the image with its padding, view points; empty when nothing fits
    double scale = 0;    // view points per image pixel
    QRectF imageRect;    // view points

    static CanvasGeometry make(const QRectF& bounds, QSize imageSize, double imageScale,
                               const CaptureBackground& background);

    QPointF toImage(QPointF view) const;
    QPointF toView(QPointF image) const;
};

} // namespace kivano
