#pragma once

#include "core/foundation/RGBAColor.h"

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <QString>
#include <functional>

class QPainter;

namespace kivano {

// Small painting helpers of the annotation renderer.
struct MarkPainting {
    // Components clamped into range; `alpha` replaces the colour's own when given.
    static QColor color(const RGBAColor& color, std::optional<double> alpha = std::nullopt);
    // Widths and sizes from hand-edited documents are bounded before they reach Qt.
    static double boundedLength(double value);
    static QPen pen(const QColor& color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join);
    // The glyphs of `text` in the bold font at `pixelSize`, top-left at (0, 0).
    static QPainterPath textPath(const QString& text, double pixelSize);
    static QSizeF textSize(const QString& text, double pixelSize);
    // Paints `shape` over its soft black shadow (blur radius in the painter's units).
    static void withShadow(QPainter& painter, const QRectF& shapeBounds, double radius,
                           const std::function<void(QPainter&)>& shape, double opacity = 0.35);
};

} // namespace kivano
