/*
 * Maps each EXIF orientation to a rotation, a mirroring or both.
 */
#include "core/capture/ImageOrientation.h"

#include <QTransform>

namespace kivano::ImageOrientation {

namespace {

QImage rotated(const QImage& image, int degrees)
{
    return image.transformed(QTransform().rotate(degrees));
}

} // namespace

QImage upright(const QImage& image, std::optional<int> orientation)
{
    switch (orientation.value_or(1)) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    // The clockwise turn comes before the mirroring. Together they swap x and y, so the top-left
    // pixel stays in place; in the other order this would give orientation 7.
    case 5: return rotated(image, 90).mirrored(true, false);
    case 6: return rotated(image, 90);
    case 7: return rotated(image, 90).mirrored(false, true);
    case 8: return rotated(image, 270);
    default: return image;
    }
}

} // namespace kivano::ImageOrientation
