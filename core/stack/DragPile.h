#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>

namespace kivano::DragPile {

// The picture under the pointer while one card is dragged: the capture's size in points scaled
// down (never up) into 320 x 220, then at least 48 wide and 32 high.
QSizeF cardImageSize(const QSizeF& pointSize);

// The frames of the footer's drag of every capture, newest first: 132 points wide, each 7 points
// right of and below the one before, the seventh and later all at the seventh's place. Qt
// coordinates (y grows downwards), around the pointer.
QList<QRectF> footerFrames(const QList<QSize>& pixelSizesNewestFirst, const QPointF& pointer);

} // namespace kivano::DragPile
