/*
 * Pure arithmetic for pinned captures: the first size and place of a pin, then the changes a wheel
 * or zoom makes to it. No state is kept, so the caller passes in the current frame or opacity and
 * stores the result.
 */
#include "core/stack/PinGeometry.h"

#include <algorithm>
#include <cmath>

namespace kivano {

QSizeF PinGeometry::size(qint64 pixelWidth, qint64 pixelHeight, qint64 scale, const QSizeF& visible)
{
    const double s = scale < 2 ? 1 : double(scale);
    const double w = pixelWidth / s;
    const double h = pixelHeight / s;
    const double fx = visible.width() * fitShare / std::max(1.0, w);
    const double fy = visible.height() * fitShare / std::max(1.0, h);
    // The tighter side decides, and nothing is enlarged here. In a 1000 x 800 frame, 2400 x 1200
    // pixels at scale 2 are 1200 x 600 points; the factors are 0.5 and 0.8, giving 600 x 300.
    const double f = fx < 1 || fy < 1 ? std::min(fx, fy) : 1.0;
    return QSizeF(std::max(minWidth, w * f), std::max(minHeight, h * f));
}

QRectF PinGeometry::frame(const QRectF& visible, const QSizeF& size, int openPins)
{
    const double offset = (openPins % cascadeLength) * cascadeStep;
    const QPointF centre = visible.center();
    return QRectF(centre.x() - size.width() / 2 + offset, centre.y() - size.height() / 2 + offset, size.width(),
                  size.height());
}

QRectF PinGeometry::zoomed(const QRectF& frame, double factor)
{
    const double width = std::clamp(frame.width() * factor, minWidth, maxWidth);
    // Uses the clamped width, not the factor, so the aspect survives at the limits; the frame's
    // width must not be zero.
    const double height = frame.height() * width / frame.width();
    QRectF result(0, 0, width, height);
    result.moveCenter(frame.center());
    return result;
}

double PinGeometry::wheelDelta(const QPoint& pixelDelta, const QPoint& angleDelta)
{
    if (!pixelDelta.isNull())
        return pixelDelta.y() / 60.0;
    // One notch is 120 units, so it yields 0.1.
    return angleDelta.y() / 120.0 / 10.0;
}

double PinGeometry::opacity(double current, double delta)
{
    return std::clamp(current + delta, minOpacity, 1.0);
}

QString PinGeometry::opacityText(double opacity)
{
    return QString::number(std::lround(opacity * 100)) + QLatin1Char('%');
}

} // namespace kivano
