/*
 * Checks how GreyPage prepares a picture for reading, on images small enough to work out by hand:
 * conversion to 8-bit grey, enlargement, and turning light text on dark areas into dark on light.
 * Each operation returns a new image, and the tests compare single bytes of its rows.
 */
#include "platform/vision/GreyPage.h"

#include <QColor>
#include <QPainter>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

QImage greyRow(std::initializer_list<int> values)
{
    QImage image(int(values.size()), 1, QImage::Format_Grayscale8);
    int x = 0;
    for (const int value : values)
        image.scanLine(0)[x++] = uchar(value);
    return image;
}

} // namespace

TEST(GreyPage, TransparentPixelsAreReadOverWhite)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    // Both pixels are black and differ only in alpha, so the 255 expected for the first can come
    // only from the white beneath it.
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(1, 0, qRgba(0, 0, 0, 255));
    const QImage grey = GreyPage::of(image);
    ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(grey.constScanLine(0)[0], 255);
    EXPECT_EQ(grey.constScanLine(0)[1], 0);
}

TEST(GreyPage, EnlargingInterpolatesBetweenPixelCentresAndHoldsTheEdges)
{
    // Target pixel x reads the source at (x + 0.5) / 2 - 0.5. For x = 1 that is 0.25, giving
    // 63.75, so 64; for x = 2 it is 0.75, giving 191.25, so 191. The outer two fall at -0.25 and
    // 1.25, beyond the pixel centres, and take the edge value.
    const QImage doubled = GreyPage::enlarged(greyRow({0, 255}), 2);
    ASSERT_EQ(doubled.size(), QSize(4, 2));
    for (int y = 0; y < 2; ++y) {
        const uchar* row = doubled.constScanLine(y);
        EXPECT_EQ(row[0], 0);
        EXPECT_EQ(row[1], 64);
        EXPECT_EQ(row[2], 191);
        EXPECT_EQ(row[3], 255);
    }
}

TEST(GreyPage, EnlargingByAnyFactorKeepsFlatAreasFlat)
{
    // At 1.25 the size becomes 46 by 14, from 46.25 and 13.75. Weights that do not add up to
    // exactly one would show as 199 or 201 somewhere.
    for (const double factor : {1.25, 1.86, 2.0}) {
        QImage flat(37, 11, QImage::Format_Grayscale8);
        flat.fill(QColor(200, 200, 200));
        const QImage enlarged = GreyPage::enlarged(flat, factor);
        EXPECT_EQ(enlarged.size(), QSize(qRound(37 * factor), qRound(11 * factor))) << factor;
        for (int y = 0; y < enlarged.height(); ++y)
            for (int x = 0; x < enlarged.width(); ++x)
                ASSERT_EQ(enlarged.constScanLine(y)[x], 200) << factor << " at " << x << ',' << y;
    }
}

TEST(GreyPage, TextOnDarkAreasIsTurnedDarkOnLightAndTheRestKept)
{
    // A light half and a dark half, each with a few strokes of the other shade.
    QImage page(200, 100, QImage::Format_Grayscale8);
    {
        // The inner block ends the painter before the page is read.
        QPainter painter(&page);
        painter.fillRect(0, 0, 100, 100, QColor(240, 240, 240));
        painter.fillRect(100, 0, 100, 100, QColor(30, 30, 30));
        for (int x = 10; x < 200; x += 12)
            painter.fillRect(x, 40, 2, 14, x < 100 ? QColor(20, 20, 20) : QColor(220, 220, 220));
    }
    const QImage read = GreyPage::darkOnLight(page);
    const auto grey = [&](int x, int y) { return int(read.constScanLine(y)[x]); };
    // Strokes start at x = 10 and repeat every 12, so 10 and 106 lie on one in each half. The last
    // point is far below the strokes: a dark area is inverted as a whole, not just around its
    // text.
    EXPECT_EQ(grey(50, 10), 240);
    EXPECT_EQ(grey(10, 45), 20);
    EXPECT_EQ(grey(150, 10), 255 - 30);
    EXPECT_EQ(grey(106, 45), 255 - 220);
    EXPECT_EQ(grey(190, 90), 255 - 30);
}

TEST(GreyPage, ColoursReadAsTheirLightness)
{
    QImage image(3, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(2, 0, qRgb(0, 0, 255));
    const QImage page = GreyPage::of(image);
    const uchar* grey = page.constScanLine(0);
    // The weights are 0.299, 0.587 and 0.114: red gives 0.299 * 255 = 76. The coarser weights of
    // qGray() would give 87 and fail.
    EXPECT_NEAR(grey[0], 76, 2) << "red";
    EXPECT_NEAR(grey[1], 150, 2) << "green";
    EXPECT_NEAR(grey[2], 29, 2) << "blue";
}
