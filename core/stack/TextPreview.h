#pragma once

#include "core/store/ClipboardContent.h"

#include <QImage>
#include <QSizeF>

class QPainter;
class QRectF;

namespace kivano::TextPreview {

// The picture of a text or link capture: its text (a link's address) in a light monospaced
// font on a dark panel, 640 x 360 logical pixels.
inline constexpr QSizeF size{640, 360};
inline constexpr int maximumScalars = 2000;

// The text that the picture shows: the first 2000 code points, otherwise unchanged.
QString shownText(const ClipboardContent& content);

// Draws the picture of `text` into `bounds` (the full picture's rectangle).
void draw(QPainter& painter, const QRectF& bounds, const QString& text);

// The picture rendered at the given device pixel ratio; never fails.
QImage image(const ClipboardContent& content, qreal devicePixelRatio = 2.0);

} // namespace kivano::TextPreview
