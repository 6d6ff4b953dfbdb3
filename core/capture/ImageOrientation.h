#pragma once

#include <QImage>
#include <optional>

namespace kivano::ImageOrientation {

// The image turned and mirrored as its EXIF orientation (1 to 8) says it is meant to be seen;
// unchanged for 1, none and values outside 1 to 8.
QImage upright(const QImage& image, std::optional<int> orientation);

} // namespace kivano::ImageOrientation
