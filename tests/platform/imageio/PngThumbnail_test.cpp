#include "platform/imageio/PngThumbnail.h"

#include "support/ImageFiles.h"

#include <QBuffer>
#include <cstring>
#include <gtest/gtest.h>
#include <iostream>

using namespace kivano;
using namespace kivano::test;

namespace {

PngThumbnail::Decoded decode(const QByteArray& png, QSize size)
{
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    return PngThumbnail::decode(buffer, size);
}

QRgb at(const QImage& image, int x, int y)
{
    return image.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance = 1)
{
    for (const int shift : {0, 8, 16, 24}) {
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

// Columns alternating between two colours.
QImage stripes(QImage::Format format, QColor a, QColor b)
{
    QImage image(16, 16, format);
    if (format == QImage::Format_Indexed8)
        image.setColorTable({a.rgba(), b.rgba()});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            if (format == QImage::Format_Indexed8)
                image.setPixel(x, y, uint(x % 2));
            else
                image.setPixelColor(x, y, x % 2 ? b : a);
        }
    return image;
}

} // namespace

// A 3000 x 30000 scrolling capture: its full decode would take 360 MB; the thumbnail is made
// with about half a megabyte, and each thumbnail pixel is the mean of the rows it covers.
TEST(PngThumbnail, TallPictureReducesInBoundedMemory)
{
    const QSize size(3000, 30000);
    const QByteArray png = rowsPng(size, 3, [](int y, uchar* row) {
        if (y < 15000)
            std::memset(row, y % 2 ? 255 : 0, 3 * 3000);
        else
            for (int x = 0; x < 3000; ++x)
                std::memcpy(row + 3 * x, "\xC8\x28\x28", 3);
    });
    const PngThumbnail::Decoded thumbnail = decode(png, QSize(102, 1024));
    ASSERT_EQ(thumbnail.image.size(), QSize(102, 1024));
    // 29 or 30 alternating black and white rows fall into each thumbnail row: a grey near the
    // middle, where picking single rows would give black or white.
    const QRgb grey = at(thumbnail.image, 50, 100);
    EXPECT_GE(qGreen(grey), 118);
    EXPECT_LE(qGreen(grey), 137);
    EXPECT_TRUE(near(at(thumbnail.image, 50, 900), qRgb(200, 40, 40)));

    const qint64 fullDecode = qint64(size.width()) * size.height() * 4;
    std::cout << "peak decoder memory " << thumbnail.peakBytes << " bytes; full decode " << fullDecode << " bytes\n";
    EXPECT_GT(thumbnail.peakBytes, 102 * 1024 * 4) << "the reduced image itself is counted";
    EXPECT_LT(thumbnail.peakBytes, fullDecode / 100);
}

// Every colour type and depth averages to the same mean; transparency is averaged premultiplied,
// so a clear pixel adds no colour.
TEST(PngThumbnail, EveryKindOfPngReducesToItsMean)
{
    const QColor a(0, 0, 0), b(200, 100, 40);
    const struct {
        const char* name;
        QImage image;
        QRgb mean;
    } cases[] = {
        {"rgb", stripes(QImage::Format_RGB32, a, b), qRgb(100, 50, 20)},
        {"rgba", stripes(QImage::Format_ARGB32, QColor(0, 0, 0, 0), b), qRgba(200, 100, 40, 128)},
        {"grey", stripes(QImage::Format_Grayscale8, QColor(0, 0, 0), QColor(200, 200, 200)), qRgb(100, 100, 100)},
        {"grey 16-bit", stripes(QImage::Format_Grayscale16, QColor(0, 0, 0), QColor(200, 200, 200)), qRgb(100, 100, 100)},
        {"palette", stripes(QImage::Format_Indexed8, a, b), qRgb(100, 50, 20)},
        {"rgba 16-bit", stripes(QImage::Format_RGBA64, a, b), qRgb(100, 50, 20)},
    };
    for (const auto& c : cases) {
        const QImage reduced = decode(encoded(c.image, "png"), QSize(4, 4)).image;
        ASSERT_EQ(reduced.size(), QSize(4, 4)) << c.name;
        EXPECT_TRUE(near(at(reduced, 1, 2), c.mean, 2)) << c.name;
    }
}

// Interlaced files arrive in seven sub-images; each pixel must still land in its own quarter.
TEST(PngThumbnail, InterlacedPixelsLandInTheirPlace)
{
    const QRgb quarters[4] = {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 255), qRgba(0, 0, 255, 255), qRgba(0, 0, 0, 0)};
    const auto fill = [&](int y, uchar* row) {
        for (int x = 0; x < 61; ++x) {
            const QRgb colour = quarters[(y < 34 ? 0 : 2) + (x < 31 ? 0 : 1)];
            const uchar pixel[4] = {uchar(qRed(colour)), uchar(qGreen(colour)), uchar(qBlue(colour)), uchar(qAlpha(colour))};
            std::memcpy(row + 4 * x, pixel, 4);
        }
    };
    for (const bool interlaced : {false, true}) {
        // 61 x 67 into 2 x 2: the split falls at column 31 and row 34.
        const QImage reduced = decode(rowsPng(QSize(61, 67), 4, fill, interlaced), QSize(2, 2)).image;
        ASSERT_EQ(reduced.size(), QSize(2, 2)) << interlaced;
        EXPECT_EQ(at(reduced, 0, 0), quarters[0]) << interlaced;
        EXPECT_EQ(at(reduced, 1, 0), quarters[1]) << interlaced;
        EXPECT_EQ(at(reduced, 0, 1), quarters[2]) << interlaced;
        EXPECT_EQ(qAlpha(at(reduced, 1, 1)), 0) << interlaced;
    }
}

TEST(PngThumbnail, DamagedDataGivesNoImage)
{
    const QByteArray png = encoded(stripes(QImage::Format_RGB32, Qt::black, Qt::white), "png");
    const QByteArray damaged[] = {png.left(png.size() / 2), png.left(8) + QByteArray(64, 'x'), QByteArray("GIF89a")};
    for (const QByteArray& data : damaged)
        EXPECT_TRUE(decode(data, QSize(4, 4)).image.isNull()) << data.size();
    EXPECT_EQ(decode(png, QSize(64, 64)).image.size(), QSize(16, 16)) << "never larger than stored";
}
