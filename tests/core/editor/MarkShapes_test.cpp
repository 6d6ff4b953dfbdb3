/*
 * Pins the numbers behind drawn marks: the geometry of arrows and counter badges for a given line
 * width, and the block averaging of pixelated areas. The pixelation tests follow one area through
 * its steps: a fractional rectangle becomes whole pixels inside the image, its size decides the
 * tile size, its rectangle makes the key, and the averaged tile is the kind of image the cache
 * holds.
 */
#include "core/editor/Annotation.h"
#include "core/editor/MarkShapes.h"
#include "core/editor/Pixelation.h"

#include <gtest/gtest.h>

using kivano::Annotation;
using kivano::MarkShapes;
using kivano::Pixelation;
using kivano::PixelTileCache;
using kivano::RGBAColor;

namespace {

Annotation arrowMark(QPointF from, QPointF to, double lineWidth)
{
    Annotation mark;
    mark.start = from;
    mark.end = to;
    mark.lineWidth = lineWidth;
    return mark;
}

} // namespace

TEST(MarkShapes, ArrowHead)
{
    // On a horizontal arrow the x values read as distances from the tip at 100. The head's base
    // lies at 100 - 22.4 = 77.6; the shaft stops 0.6 of the head behind the tip, at 100 - 13.44 =
    // 86.56, so it reaches 8.96 into the head and leaves no gap at the base.
    const auto arrow = MarkShapes::arrow(arrowMark({0, 0}, {100, 0}, 4));
    ASSERT_TRUE(arrow);
    EXPECT_DOUBLE_EQ(arrow->headLength, 22.4);
    EXPECT_DOUBLE_EQ(arrow->shaftEnd.x(), 86.56);
    EXPECT_DOUBLE_EQ(arrow->baseLeft.x(), 77.6);
    EXPECT_DOUBLE_EQ(arrow->baseLeft.y(), 10.64);
    EXPECT_DOUBLE_EQ(arrow->baseRight.y(), -10.64);
    EXPECT_DOUBLE_EQ(arrow->outlineWidth, 1.6);
    EXPECT_DOUBLE_EQ(MarkShapes::arrow(arrowMark({0, 0}, {0, 20}, 10))->headLength, 14) << "0.7 x length";
    EXPECT_FALSE(MarkShapes::arrow(arrowMark({5, 5}, {6, 5}, 4))) << "length 1 draws nothing";
    // Both ends are finite, but their difference of 2e308 is beyond the largest double and becomes
    // infinity.
    EXPECT_FALSE(MarkShapes::arrow(arrowMark({-1e308, 0}, {1e308, 0}, 4))) << "an infinite length draws nothing";
}

TEST(MarkShapes, CounterMetrics)
{
    Annotation counter;
    counter.kind = Annotation::Kind::counter;
    counter.lineWidth = 4;
    counter.color = RGBAColor::palette()[2];
    const auto yellow = MarkShapes::counter(counter);
    // Font and ring follow the radius: 18.4 x 1.1 = 20.24 and 18.4 x 0.12 = 2.208.
    EXPECT_DOUBLE_EQ(yellow.radius, 18.4);
    EXPECT_DOUBLE_EQ(yellow.fontSize, 20.24);
    EXPECT_DOUBLE_EQ(yellow.ringWidth, 2.208);
    EXPECT_EQ(yellow.digits, "1");
    EXPECT_TRUE(yellow.darkDigits);
    counter.color = RGBAColor::palette()[4];
    counter.number = 12;
    counter.lineWidth = 0;
    const auto blue = MarkShapes::counter(counter);
    EXPECT_FALSE(blue.darkDigits);
    EXPECT_EQ(blue.digits, "12");
    // Even a line width of 0 keeps a visible ring.
    EXPECT_DOUBLE_EQ(blue.ringWidth, 1.5);
}

// Areas grow outward to whole pixels, so 10.2 to 11.7 becomes 10 to 12, but less than one pixel
// left after clipping gives no area. The huge rectangle shows that clipping has to come before the
// conversion to int. Blocks grow with the area: 300 x 40 uses 10 pixels a block, 1000 x 800 uses
// 100. A partial block adds no tile pixel, yet each side keeps at least one.
TEST(Pixelation, AreasBlocksAndKeys)
{
    const QSize image(1000, 800);
    const struct {
        QRectF area;
        std::optional<QRect> integral;
        QSize tile;
    } cases[] = {
        {{10, 20, 300, 40}, QRect(10, 20, 300, 40), {30, 4}},
        {{0, 0, 15, 15}, QRect(0, 0, 15, 15), {1, 1}},
        {{10.2, 5, 1.5, 30}, QRect(10, 5, 2, 30), {1, 3}},
        {{990, 790, 50, 50}, QRect(990, 790, 10, 10), {1, 1}},
        {{-1e300, -1e300, 2e300, 2e300}, QRect(0, 0, 1000, 800), {10, 8}},
        {{999.5, 10, 40, 40}, std::nullopt, {}},
        {{2000, 10, 40, 40}, std::nullopt, {}},
        {{10, 10, 40, 0.5}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto integral = Pixelation::integralArea(c.area, image);
        EXPECT_EQ(integral, c.integral) << c.area.x() << "," << c.area.y();
        if (integral) {
            EXPECT_EQ(Pixelation::tileSize(integral->size()), c.tile) << c.area.x() << "," << c.area.y();
        }
    }
    EXPECT_EQ(Pixelation::tileKey(QRect(10, 20, 300, 40)), "10,20,300,40");
}

TEST(Pixelation, AveragesPremultipliedBlocks)
{
    QImage base(40, 20, QImage::Format_RGBA8888_Premultiplied);
    base.fill(Qt::transparent);
    // Left half: every other column opaque red; right half: solid blue.
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            uchar* px = base.scanLine(y) + x * 4;
            if (x >= 20) {
                px[2] = 255;
                px[3] = 255;
            } else if (x % 2 == 0) {
                px[0] = 255;
                px[3] = 255;
            }
        }
    }
    const QImage tile = Pixelation::averagedTile(base, QRect(0, 0, 40, 20));
    ASSERT_EQ(tile.size(), QSize(4, 2)) << "blocks of 10 pixels";
    for (int row = 0; row < 2; ++row) {
        const uchar* px = tile.constScanLine(row);
        // Half of each block's pixels are 255 and half 0: 127.5, rounded up to 128.
        EXPECT_EQ(px[0], 128);
        EXPECT_EQ(px[3], 128) << "premultiplied: red at half alpha, no dark fringe";
        EXPECT_EQ(px[12 + 2], 255);
        EXPECT_EQ(px[12 + 3], 255);
    }
    const QImage part = Pixelation::averagedTile(base, QRect(20, 0, 20, 20));
    EXPECT_EQ(part.size(), QSize(2, 2));
    EXPECT_EQ(part.constScanLine(0)[0], 0) << "only the area's own pixels count";
}

TEST(Pixelation, CacheEmptiesPastItsLimit)
{
    PixelTileCache cache;
    const QImage tile(1, 1, QImage::Format_RGBA8888_Premultiplied);
    // The limit is checked before a tile is added, so 65 tiles can be held at once.
    for (int i = 0; i < 65; ++i)
        cache.store(QString::number(i), tile);
    EXPECT_EQ(cache.count(), 65);
    EXPECT_TRUE(cache.find("0"));
    cache.store("new", tile);
    EXPECT_EQ(cache.count(), 1) << "the 66th tile empties the cache first";
    EXPECT_TRUE(cache.find("new"));
    EXPECT_FALSE(cache.find("0"));
}
