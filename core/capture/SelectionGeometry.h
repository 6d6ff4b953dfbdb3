#pragma once

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

// The geometry of the selection screen. Every point and rectangle is in the screen's own points
// with the origin at its lower-left corner and y growing upwards; `bounds` is the screen's size.
namespace kivano::SelectionGeometry {

struct Modifiers {
    bool shift = false;  // a square
    bool option = false; // grown from the start point as centre
};

constexpr double kMinimumSide = 4;  // a smaller drag is a click
constexpr int kLoupePixels = 17;    // the loupe shows 17 x 17 image pixels...
constexpr double kLoupeCell = 7;    // ...7 points each
constexpr double kLoupeSide = kLoupePixels * kLoupeCell;
constexpr double kLoupeOffset = 24; // from the pointer

// The rectangle dragged from `from` to `to`, before clipping.
QRectF rect(QPointF from, QPointF to, Modifiers modifiers);
// The part of `rect` inside the screen; empty when they do not meet.
QRectF clipped(const QRectF& rect, QSizeF bounds);
QPointF clamped(QPointF point, QSizeF bounds);
// At least 4 points wide and high: a selection rather than a click.
bool isSelection(const QRectF& rect);

// "320 × 240": the size in whole points.
QString sizeText(const QRectF& rect);
// "10, 20": the pointer counted from the top-left corner of the screen.
QString coordinateText(QPointF point, double boundsHeight);

// Top-left pixel (rows from the top) of the 17 x 17 square the loupe magnifies around `point`,
// kept inside an image of `imageSize` pixels.
QPoint loupeSource(QPointF point, double boundsHeight, double scale, QSize imageSize);
// The loupe's frame beside the pointer; it flips left near the right edge and up near the bottom.
QRectF loupeFrame(QPointF point, QSizeF bounds);

// A badge's size for text of the given size: 8 points of padding at the sides, 3 above and below.
QSizeF badgeSize(QSizeF textSize);
// The coordinate badge, centred under the loupe (above it near the bottom).
QPointF infoBadgeOrigin(const QRectF& loupe, QSizeF badge);
// The size badge at the selection's lower-right corner, outside it unless that is off-screen.
QPointF sizeBadgeOrigin(const QRectF& selection, QSizeF badge, QSizeF bounds);
// The hint, centred 48 points below the top of the screen.
QPointF hintBadgeOrigin(QSizeF badge, QSizeF bounds);

} // namespace kivano::SelectionGeometry
