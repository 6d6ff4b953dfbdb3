#pragma once

#include <QImage>

namespace kivano::GreyPage {

// The image as 8-bit grey, drawn over white where it is transparent.
QImage of(const QImage& image);

// An 8-bit grey image enlarged by `factor` (above 1) with bilinear interpolation, pixel centres
// kept in place.
QImage enlarged(const QImage& grey, double factor);

// An 8-bit grey image with the areas on a dark background inverted: all its text dark on light,
// as the recognition engine reads it.
QImage darkOnLight(QImage grey);

} // namespace kivano::GreyPage
