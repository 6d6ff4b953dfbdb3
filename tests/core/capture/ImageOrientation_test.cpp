/*
 * Applies each of the eight EXIF orientations to a tiny image with three coloured corners and
 * looks up where the colours went.
 */
#include "core/capture/ImageOrientation.h"

#include <gtest/gtest.h>

using kivano::ImageOrientation::upright;

namespace {

// A 3 x 2 image whose stored top-left pixel is red, top-right green, bottom-left blue.
QImage marked()
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(2, 0, qRgb(0, 255, 0));
    image.setPixel(0, 1, qRgb(0, 0, 255));
    return image;
}

// Gives the first match in row order, or (-1, -1) when the colour is gone, which equals no
// expected corner.
QPoint find(const QImage& image, QRgb color)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == color)
                return {x, y};
    return {-1, -1};
}

} // namespace

// Where the stored corners land once each EXIF orientation is applied.
TEST(ImageOrientation, EachOrientationPlacesTheCornersAsExifSays)
{
    // Orientation 6 turns clockwise, (x, y) to (1 - y, x): red goes from (0, 0) to (1, 0), green
    // from (2, 0) to (1, 2), blue from (0, 1) to (0, 0). From 5 on the sides swap, so 3 x 2
    // becomes 2 x 3.
    const struct {
        int orientation;
        QSize size;
        QPoint red, green, blue;
    } cases[] = {
        {1, {3, 2}, {0, 0}, {2, 0}, {0, 1}},
        {2, {3, 2}, {2, 0}, {0, 0}, {2, 1}},
        {3, {3, 2}, {2, 1}, {0, 1}, {2, 0}},
        {4, {3, 2}, {0, 1}, {2, 1}, {0, 0}},
        {5, {2, 3}, {0, 0}, {0, 2}, {1, 0}},
        {6, {2, 3}, {1, 0}, {1, 2}, {0, 0}},
        {7, {2, 3}, {1, 2}, {1, 0}, {0, 2}},
        {8, {2, 3}, {0, 2}, {0, 0}, {1, 2}},
    };
    for (const auto& c : cases) {
        const QImage turned = upright(marked(), c.orientation);
        EXPECT_EQ(turned.size(), c.size) << c.orientation;
        EXPECT_EQ(find(turned, qRgb(255, 0, 0)), c.red) << c.orientation;
        EXPECT_EQ(find(turned, qRgb(0, 255, 0)), c.green) << c.orientation;
        EXPECT_EQ(find(turned, qRgb(0, 0, 255)), c.blue) << c.orientation;
    }
    // No orientation, or a value outside 1 to 8, leaves the image as it is.
    EXPECT_EQ(upright(marked(), std::nullopt), marked());
    EXPECT_EQ(upright(marked(), 9), marked());
}
