#pragma once

#include <QImage>

namespace kivano::GreyPage {

// The image as 8-bit grey, drawn over white where it is transparent.
QImage of(const QImage& image);

// An 8-bit grey image enlarged by `factor` (above 1) with bilinear interpolation, pixel centres
// kept in place.
QImage enlarged(const QImage& grey, double factor);

} // namespace kivano::GreyPage
