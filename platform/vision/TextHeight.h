#pragma once

#include <QImage>

namespace kivano::TextHeight {

// The median height in pixels of the text lines of an 8-bit grey image, dark on light or light
// on dark; 0 when it shows nothing that looks like a line of text. Measured on the outlines of
// the strokes joined along the line, in a few milliseconds for a screen.
int medianLineHeight(const QImage& grey);

} // namespace kivano::TextHeight
