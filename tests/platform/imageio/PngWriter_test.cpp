/*
 * Encodes generated images with PngWriter and checks the bytes in two ways: Qt's reader decodes
 * them to compare pixels, and small helpers take the file apart for what a decoder hides, such as
 * the colour type, the resolution and the form of the compressed stream. The helpers rely on the
 * PNG layout: an 8-byte signature, then chunks made of a 4-byte big-endian length, a 4-byte type,
 * the data and a 4-byte checksum.
 */
#include "platform/imageio/PngWriter.h"

#include "support/TempHome.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QtEndian>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

using namespace kivano;

namespace {

QImage noise(QSize size, QImage::Format format, bool translucent)
{
    QImage image(size, format);
    // A fixed seed, so that an image that fails comes back on the next run.
    QRandomGenerator random(3);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const int alpha = translucent ? int(random.bounded(256)) : 255;
            image.setPixelColor(x, y, QColor(random.bounded(256), random.bounded(256), random.bounded(256), alpha));
        }
    return image;
}

QImage decode(const QByteArray& png)
{
    QBuffer buffer;
    buffer.setData(png);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

// The byte after IHDR's width, height and bit depth: 2 for RGB, 6 for RGBA.
int colourType(const QByteArray& png)
{
    // Skips the signature (8), the length and type of IHDR (8), and its width, height and bit
    // depth (4 + 4 + 1 = 9), which leads to byte 25.
    return quint8(png.at(8 + 8 + 9));
}

// The image data of all IDAT chunks, as one zlib stream should be.
QByteArray imageData(const QByteArray& png)
{
    QByteArray data;
    // Starts behind the signature and goes on while a chunk's length and type still fit into the
    // data.
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const auto length = qsizetype(qFromBigEndian<quint32>(png.constData() + at));
        if (png.mid(at + 4, 4) == "IDAT")
            data += png.mid(at + 8, length);
        // The length, type and checksum add 12 bytes to the data. IHDR starts at 8 and holds 13
        // bytes, so the next chunk starts at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return data;
}

// Inflates a whole zlib stream; empty unless it ends, with a right checksum, exactly where the
// data ends.
QByteArray inflateWhole(const QByteArray& stream, qsizetype expectedSize)
{
    // The spare byte exposes a stream that holds too much: one extra byte gives a size above
    // expectedSize, and more than one keeps inflate() from reaching the end, so the result is
    // empty. With an exact buffer, the excess would be harder to tell from a right size.
    QByteArray out(expectedSize + 1, 0);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int result = inflate(&z, Z_FINISH);
    // inflate() reports Z_STREAM_END only after the final block and a matching checksum. No input
    // may be left then: stripes written as separate zlib streams would end at the first one and
    // leave the rest unread.
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    out.resize(qsizetype(z.total_out));
    inflateEnd(&z);
    return whole ? out : QByteArray();
}

// Half noise, half flat panels with thin lines: both what deflate finds no match in and what it
// finds long ones in.
QImage screenLike(QSize size, QImage::Format format)
{
    QImage image = noise(size, format, format == QImage::Format_ARGB32);
    // Starts at half the height, so the noise above stays and only the lower half is painted over.
    for (int y = size.height() / 2; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y, (y % 9 == 0 || x % 50 == 0) ? QColor(20, 20, 30) : QColor(236, 236, 240));
    return image;
}

quint32 pixelsPerMetre(const QByteArray& png)
{
    // The chunk's data begins right after its 4-byte type with the horizontal pixels per metre.
    // The result is 0 when there is no such chunk.
    const qsizetype at = png.indexOf("pHYs");
    return at < 0 ? 0 : qFromBigEndian<quint32>(png.constData() + at + 4);
}

} // namespace

TEST(PngWriter, OpaqueImagesRoundTripAsRgb)
{
    // one stripe of rows or several, the last one shorter; widths down to one pixel
    for (const QSize size : {QSize(1, 1), QSize(17, 3), QSize(257, 33), QSize(3, 200), QSize(61, 1001)}) {
        const QImage image = noise(size, QImage::Format_RGB32, false);
        const QByteArray png = PngWriter::encode(image, 1);
        ASSERT_FALSE(png.isEmpty());
        // Colour type 2 means that no alpha channel is stored for an image without one.
        EXPECT_EQ(colourType(png), 2);
        const QImage back = decode(png).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(back, image) << size.width() << "x" << size.height();
    }
}

TEST(PngWriter, LargeImagesAreOneStreamOfJoinedStripes)
{
    // Tall enough for a stripe per core, each deflated in several batches of rows.
    const struct {
        QImage::Format format;
        int channels;
    } cases[] = {{QImage::Format_RGB32, 3}, {QImage::Format_ARGB32, 4}};
    for (const auto& c : cases) {
        const QImage image = screenLike(QSize(1200, 1000), c.format);
        const QByteArray png = PngWriter::encode(image, 1);
        ASSERT_FALSE(png.isEmpty());
        // Each row is one filter byte followed by its pixels. For RGB that is 1000 * (1 + 1200 *
        // 3) = 3,601,000 bytes.
        const qsizetype rawSize = image.height() * (1 + qsizetype(image.width()) * c.channels);
        EXPECT_EQ(inflateWhole(imageData(png), rawSize).size(), rawSize) << c.channels;
        EXPECT_EQ(decode(png).convertToFormat(c.format), image) << c.channels;
    }
}

TEST(PngWriter, TranslucentImagesKeepTheirAlpha)
{
    const QImage image = noise(QSize(64, 48), QImage::Format_ARGB32, true);
    const QByteArray png = PngWriter::encode(image, 1);
    EXPECT_EQ(colourType(png), 6);
    EXPECT_EQ(decode(png).convertToFormat(QImage::Format_ARGB32), image);

    // premultiplied pixels are written straight, as PNG wants them
    const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The expected pixels come from the premultiplied image and not from the original, because
    // premultiplying rounds: at alpha 1 a channel can only be 0 or 1, and the original colour
    // cannot be recovered from that.
    EXPECT_EQ(decode(PngWriter::encode(premultiplied, 1)).convertToFormat(QImage::Format_ARGB32),
              premultiplied.convertToFormat(QImage::Format_ARGB32));

    // an alpha channel that is opaque everywhere still gives RGB
    EXPECT_EQ(colourType(PngWriter::encode(noise(QSize(8, 8), QImage::Format_ARGB32, false), 1)), 2);
}

TEST(PngWriter, OtherFormatsAreConverted)
{
    // With 40 columns in steps of 6 the greys run from 0 to 234 and stay within a byte.
    QImage grey(40, 10, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y)
        for (int x = 0; x < grey.width(); ++x)
            grey.setPixel(x, y, qRgb(x * 6, x * 6, x * 6));
    EXPECT_EQ(decode(PngWriter::encode(grey, 1)).convertToFormat(QImage::Format_Grayscale8), grey);
    // A null image gives no bytes at all, so callers can take an empty result as failure.
    EXPECT_TRUE(PngWriter::encode(QImage(), 1).isEmpty());
}

TEST(PngWriter, ResolutionIs72TimesTheScale)
{
    const QImage image = noise(QSize(4, 4), QImage::Format_RGB32, false);
    // The value is 72 * scale / 0.0254, rounded at the end: scale 1 gives 2834.6, so 2835, and
    // scale 2 gives 5669.3, so 5669 and not twice 2835. A scale of 0.5 gives the same as 1, so
    // smaller scales do not lower the resolution.
    const struct {
        double scale;
        quint32 perMetre;
    } cases[] = {{1, 2835}, {2, 5669}, {1.5, 4252}, {0.5, 2835}};
    for (const auto& c : cases) {
        const QByteArray png = PngWriter::encode(image, c.scale);
        EXPECT_EQ(pixelsPerMetre(png), c.perMetre) << c.scale;
        EXPECT_EQ(decode(png).dotsPerMeterX(), int(c.perMetre)) << c.scale;
    }
}

TEST(PngWriter, WritesAPrivateFile)
{
    test::TempHome home;
    const QString path = home.path() + "/shot.png";
    ASSERT_TRUE(PngWriter::write(noise(QSize(30, 20), QImage::Format_RGB32, false), path, 2));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also holds. What is left must be read and
    // write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(QImage(path).size(), QSize(30, 20));
    // The folder in this path does not exist, and write() reports that by returning false.
    EXPECT_FALSE(PngWriter::write(QImage(4, 4, QImage::Format_RGB32), home.path() + "/missing/shot.png", 1));
}

TEST(PngWriter, AColourSpaceOtherThanSrgbTravelsWithTheImage)
{
    QImage p3 = noise({16, 8}, QImage::Format_RGB32, false);
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QByteArray tagged = PngWriter::encode(p3, 1);
    // iCCP is the PNG chunk for an embedded ICC profile. Without it a reader would take the
    // Display P3 values for sRGB and show other colours.
    EXPECT_TRUE(tagged.contains("iCCP"));
    const QImage back = decode(tagged);
    EXPECT_EQ(back.colorSpace().primaries(), QColorSpace::Primaries::DciP3D65);
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), p3) << "the pixels are not converted";

    QImage srgb = p3;
    // setColorSpace() changes the label and not the pixel values, so the missing profile is due to
    // the colour space alone.
    srgb.setColorSpace(QColorSpace(QColorSpace::SRgb));
    EXPECT_FALSE(PngWriter::encode(srgb, 1).contains("iCCP")) << "sRGB is what an untagged PNG means";
    EXPECT_FALSE(PngWriter::encode(noise({16, 8}, QImage::Format_RGB32, false), 1).contains("iCCP"));
}
