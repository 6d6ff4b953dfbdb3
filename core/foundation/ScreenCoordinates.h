#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>

namespace kivano::ScreenCoordinates {

// Nearest integer, halves away from zero; non-finite values give 0.
int roundHalfAway(double value);

// A rectangle in points from the lower-left corner of a screen `screenHeight` points high, as
// pixels from the upper-left corner of that screen's image at `scale` pixels per point.
QRect pixelRect(const QRectF& rect, double screenHeight, double scale);

// The same rectangle in native root-window pixels, for a monitor whose top-left corner is
// `monitorOrigin`. Shared by the capture code and the tools, so both cut the same pixels.
QRect nativeRect(const QRectF& rect, double screenHeight, double scale, QPoint monitorOrigin);

// Between Qt's rectangles (y downwards from the desktop's top) and rectangles with y upwards from
// the bottom of `screen` (a Qt rectangle). The flip is its own inverse.
QRectF flipped(const QRectF& rect, const QRect& screen);

} // namespace kivano::ScreenCoordinates
