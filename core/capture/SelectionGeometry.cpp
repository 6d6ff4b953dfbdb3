/*
 * Computes the selection rectangle and places the loupe and text badges around it. Points have a
 * lower-left origin, so a rectangle's y is its lowest edge; coordinateText and loupeSource flip y
 * to count from the top. The loupe is placed first, since infoBadgeOrigin builds on its frame.
 */
#include "core/capture/SelectionGeometry.h"

#include "core/foundation/ScreenCoordinates.h"

#include <algorithm>
#include <cmath>

namespace kivano::SelectionGeometry {

using ScreenCoordinates::roundHalfAway;

namespace {

double signedLike(double magnitude, double sign)
{
    return sign < 0 ? -magnitude : magnitude;
}

} // namespace

QRectF rect(QPointF from, QPointF to, Modifiers modifiers)
{
    double dx = to.x() - from.x();
    double dy = to.y() - from.y();
    // Shift makes a square from the longer side, keeping the drag's direction: (10, 10) to (40,
    // 20) gives 30 by 30. It comes before option, which doubles that to 60 by 60 around the start
    // point.
    if (modifiers.shift) {
        const double side = std::max(std::abs(dx), std::abs(dy));
        dx = signedLike(side, dx);
        dy = signedLike(side, dy);
    }
    if (modifiers.option)
        return QRectF(from.x() - std::abs(dx), from.y() - std::abs(dy), 2 * std::abs(dx), 2 * std::abs(dy));
    return QRectF(std::min(from.x(), from.x() + dx), std::min(from.y(), from.y() + dy), std::abs(dx), std::abs(dy));
}

QRectF clipped(const QRectF& rect, QSizeF bounds)
{
    const double left = std::max(rect.left(), 0.0);
    const double bottom = std::max(rect.top(), 0.0);
    const double right = std::min(rect.left() + rect.width(), bounds.width());
    const double top = std::min(rect.top() + rect.height(), bounds.height());
    // Rectangles that only touch the bounds keep a zero width or height here; those fully outside
    // become empty.
    if (right < left || top < bottom)
        return {};
    return QRectF(left, bottom, right - left, top - bottom);
}

QPointF clamped(QPointF point, QSizeF bounds)
{
    // The bounds must not be negative, as std::clamp needs its lower limit not above the upper
    // one.
    return QPointF(std::clamp(point.x(), 0.0, bounds.width()), std::clamp(point.y(), 0.0, bounds.height()));
}

bool isSelection(const QRectF& rect)
{
    return rect.width() >= kMinimumSide && rect.height() >= kMinimumSide;
}

QString sizeText(const QRectF& rect)
{
    return QStringLiteral("%1 \u00D7 %2").arg(roundHalfAway(rect.width())).arg(roundHalfAway(rect.height()));
}

QString coordinateText(QPointF point, double boundsHeight)
{
    // With a height of 800, a point at y = 790 is shown as 10.
    return QStringLiteral("%1, %2").arg(roundHalfAway(point.x())).arg(roundHalfAway(boundsHeight - point.y()));
}

namespace {

int sourceStart(double pixel, int imageExtent)
{
    // An image no larger than the loupe's source starts at 0; the clamp below would otherwise get
    // a negative upper limit.
    if (imageExtent <= kLoupePixels)
        return 0;
    return std::clamp(int(pixel) - kLoupePixels / 2, 0, imageExtent - kLoupePixels);
}

} // namespace

QPoint loupeSource(QPointF point, double boundsHeight, double scale, QSize imageSize)
{
    const double px = std::floor(point.x() * scale);
    const double py = std::floor((boundsHeight - point.y()) * scale);
    return QPoint(sourceStart(px, imageSize.width()), sourceStart(py, imageSize.height()));
}

QRectF loupeFrame(QPointF point, QSizeF bounds)
{
    double x = point.x() + kLoupeOffset;
    double y = point.y() - kLoupeOffset - kLoupeSide;
    // Too close to the right edge, the loupe changes to the left of the pointer; too low, it goes
    // above. Each axis is decided separately.
    if (point.x() + kLoupeOffset + kLoupeSide > bounds.width() - 4)
        x = point.x() - kLoupeOffset - kLoupeSide;
    if (point.y() - kLoupeOffset - kLoupeSide < 34)
        y = point.y() + kLoupeOffset;
    return QRectF(x, y, kLoupeSide, kLoupeSide);
}

QSizeF badgeSize(QSizeF textSize)
{
    // Rounding up keeps fractional text sizes from being cut; the rest is padding for both sides
    // together.
    return QSizeF(std::ceil(textSize.width()) + 16, std::ceil(textSize.height()) + 6);
}

QPointF infoBadgeOrigin(const QRectF& loupe, QSizeF badge)
{
    const double x = loupe.x() + (kLoupeSide - badge.width()) / 2;
    double y = loupe.y() - badge.height() - 6;
    // Without room below the loupe, the badge goes above it.
    if (y < 4)
        y = loupe.y() + kLoupeSide + 6;
    return QPointF(x, y);
}

QPointF sizeBadgeOrigin(const QRectF& selection, QSizeF badge, QSizeF bounds)
{
    double x = selection.x() + selection.width() - badge.width();
    double y = selection.y() - badge.height() - 6;
    // Without room below the selection, the badge moves inside, just above its lower edge.
    if (y < 4)
        y = selection.y() + 6;
    // The right limit is applied last, so it wins over the left margin for a badge too wide for
    // both.
    x = std::min(bounds.width() - badge.width() - 4, std::max(4.0, x));
    return QPointF(x, y);
}

QPointF hintBadgeOrigin(QSizeF badge, QSizeF bounds)
{
    // Centred, with its upper edge 48 below the top of the bounds.
    return QPointF((bounds.width() - badge.width()) / 2, bounds.height() - badge.height() - 48);
}

} // namespace kivano::SelectionGeometry
