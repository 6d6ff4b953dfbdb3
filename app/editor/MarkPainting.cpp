/*
 * Supplies the colours, pens, text outlines and shadows that mark drawing shares. Numbers from a
 * mark are bounded here before they reach the painter, with non-finite values becoming zero. Text
 * is laid out at one reference size and scaled, so measuring and drawing agree. withShadow renders
 * a shape's coverage into a temporary layer, blurs it, paints it, and then draws the shape itself
 * on top.
 */
#include "app/editor/MarkPainting.h"

#include "core/capture/SoftShadow.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kivano {

namespace {

// Glyph outlines are made at this size and scaled, so any font size gives the same shapes.
constexpr double kReferencePixelSize = 100;
constexpr double kLargestLength = 1e5;
constexpr double kLargestSigma = 200;

double component(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

QFont referenceFont()
{
    QFont font;
    font.setPixelSize(int(kReferencePixelSize));
    font.setBold(true);
    return font;
}

double uniformScale(const QTransform& t)
{
    // The square root of the area factor gives one average scale: 2 by 3 gives about 2.45, and
    // rotation or mirroring does not change it.
    return std::sqrt(std::abs(t.determinant()));
}

QRect shadowLayerRect(const QPainter& painter, const QRectF& shapeBounds, double sigma)
{
    const QTransform t = painter.combinedTransform();
    // A Gaussian blur has almost faded out at three sigma, so this margin holds the visible
    // shadow.
    const double grow = 3 * sigma;
    QRectF rect = t.mapRect(shapeBounds).adjusted(-grow, -grow, grow, grow);
    QRectF target(0, 0, painter.device()->width(), painter.device()->height());
    if (painter.hasClipping())
        target &= t.mapRect(painter.clipBoundingRect());
    // Cutting the layer to the device and the clip keeps its memory bounded, however large the
    // shape or the zoom.
    rect &= target;
    return rect.isValid() ? rect.toAlignedRect() : QRect();
}

} // namespace

QColor MarkPainting::color(const RGBAColor& color, std::optional<double> alpha)
{
    return QColor::fromRgbF(float(component(color.r)), float(component(color.g)), float(component(color.b)),
                            float(component(alpha.value_or(color.a))));
}

double MarkPainting::boundedLength(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, kLargestLength) : 0.0;
}

QPen MarkPainting::pen(const QColor& color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join)
{
    QPen pen(color, boundedLength(width), Qt::SolidLine, cap, join);
    return pen;
}

QPainterPath MarkPainting::textPath(const QString& text, double pixelSize)
{
    const QFont font = referenceFont();
    QPainterPath path;
    // addText places the baseline, so moving down by the ascent puts the top of the line at y = 0.
    path.addText(0, QFontMetricsF(font).ascent(), font, text);
    const double k = boundedLength(pixelSize) / kReferencePixelSize;
    return QTransform::fromScale(k, k).map(path);
}

QSizeF MarkPainting::textSize(const QString& text, double pixelSize)
{
    const QFontMetricsF metrics(referenceFont());
    const double k = boundedLength(pixelSize) / kReferencePixelSize;
    return QSizeF(metrics.horizontalAdvance(text), metrics.height()) * k;
}

void MarkPainting::withShadow(QPainter& painter, const QRectF& shapeBounds, double radius,
                              const std::function<void(QPainter&)>& shape, double opacity)
{
    // Sigma is in device pixels, so the shadow grows with the zoom: a radius of 8 at scale 2 gives
    // 8 * 2 / 2 = 8.
    const double sigma = std::min(kLargestSigma, boundedLength(radius) * uniformScale(painter.combinedTransform()) / 2);
    const QRect layerRect = shadowLayerRect(painter, shapeBounds, sigma);
    if (!layerRect.isEmpty()) {
        // Only alpha is kept, so the shadow is black whatever colour the shape uses.
        QImage layer(layerRect.size(), QImage::Format_Alpha8);
        if (!layer.isNull()) {
            layer.fill(0);
            QPainter layerPainter(&layer);
            layerPainter.setRenderHints(painter.renderHints());
            // The extra shift moves the corner of layerRect to the layer's own origin, while the
            // shape keeps drawing in its usual coordinates.
            layerPainter.setTransform(painter.combinedTransform() * QTransform::fromTranslate(-layerRect.x(), -layerRect.y()));
            shape(layerPainter);
            layerPainter.end();
            SoftShadow::blurAlpha(layer, sigma);
            painter.save();
            // The layer is already in device space; leaving the world transform on would scale and
            // move it a second time.
            painter.setWorldTransform(QTransform());
            painter.setOpacity(painter.opacity() * opacity);
            painter.drawImage(layerRect.topLeft(), layer);
            painter.restore();
        }
    }
    // The shape is drawn even when the shadow layer is empty or could not be allocated.
    shape(painter);
}

} // namespace kivano
