/*
 * Feeds image bytes built in memory to ImageInfo::probe and checks the type, stored pixel size,
 * resolution in dots per inch and EXIF orientation that come back. The earlier tests fix exact
 * answers per format; the ISO media test works from a bare brand header, and the last two give
 * bytes that are no image, cut short or altered at random. An empty result means that the bytes
 * were not recognised, an empty field that the image does not state the value.
 */
#include "core/capture/ImageImport.h"
#include "core/capture/ImageInfo.h"
#include "support/ImageFiles.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using kivano::ImageInfo;
namespace Types = kivano::ImageImport::Types;
using namespace kivano::test;

namespace {

// The plain JPEG into which tests splice EXIF or density headers; its unequal sides show whether
// width and height get swapped.
QByteArray smallJpeg()
{
    return encoded(solidImage({40, 30}), "jpeg");
}

} // namespace

TEST(ImageInfoProbe, PngSizeAndResolution)
{
    const QByteArray png = encoded(solidImage({2880, 1800}), "png", 144);
    const auto info = ImageInfo::probe(png);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->type, Types::png);
    EXPECT_EQ(info->pixelWidth, 2880);
    EXPECT_EQ(info->pixelHeight, 1800);
    ASSERT_TRUE(info->dpi);
    EXPECT_NEAR(*info->dpi, 143.99, 0.01); // 5669 dots per metre
    EXPECT_FALSE(info->orientation);
}

TEST(ImageInfoProbe, PngWithoutResolutionAndWithExif)
{
    const QByteArray plain = encoded(solidImage({10, 20}), "png");
    QByteArray stripped = plain;
    const qsizetype phys = stripped.indexOf("pHYs");
    // The search finds the chunk's type, which follows a 4-byte length, so the cut starts 4 bytes
    // earlier and takes length, type, 9 data bytes and checksum: 21 in all. Without the chunk
    // there is nothing to cut.
    if (phys >= 0)
        stripped.remove(phys - 4, 4 + 4 + 9 + 4);
    EXPECT_FALSE(ImageInfo::probe(stripped)->dpi);

    const auto exif = ImageInfo::probe(pngWithChunk(stripped, "eXIf", exifBlock(6, 72)));
    ASSERT_TRUE(exif);
    EXPECT_EQ(exif->orientation, 6);
    EXPECT_EQ(exif->dpi, 72.0);
    // Orientation 6 means a quarter turn, yet the size stays as stored: width 10, not 20.
    EXPECT_EQ(exif->pixelWidth, 10);
}

TEST(ImageInfoProbe, JpegOrientationAndDensity)
{
    const QByteArray jpeg = smallJpeg();
    const auto rotated = ImageInfo::probe(jpegWithExif(jpeg, exifBlock(6)));
    ASSERT_TRUE(rotated);
    EXPECT_EQ(rotated->type, Types::jpeg);
    EXPECT_EQ(rotated->pixelWidth, 40);
    EXPECT_EQ(rotated->pixelHeight, 30);
    EXPECT_EQ(rotated->orientation, 6);

    // Unit 1 counts dots per inch and comes back unchanged; unit 2 counts dots per centimetre, so
    // 57 becomes 57 * 2.54 = 144.78.
    EXPECT_EQ(ImageInfo::probe(jpegWithDensity(jpeg, 1, 144))->dpi, 144.0);
    EXPECT_EQ(ImageInfo::probe(jpegWithDensity(jpeg, 1, 145))->dpi, 145.0);
    EXPECT_NEAR(*ImageInfo::probe(jpegWithDensity(jpeg, 2, 57))->dpi, 144.78, 0.01);
    EXPECT_FALSE(ImageInfo::probe(jpegWithDensity(jpeg, 0, 1))->dpi); // aspect ratio only
    // JFIF without units, EXIF with a resolution: EXIF's counts.
    EXPECT_EQ(ImageInfo::probe(jpegWithExif(jpegWithDensity(jpeg, 0, 1), exifBlock(1, 300)))->dpi, 300.0);
}

TEST(ImageInfoProbe, OtherFormats)
{
    const QImage image = solidImage({33, 17});
    const struct {
        const char* format;
        QString type;
        std::optional<double> dpi;
    } cases[] = {
        {"bmp", Types::bmp, 144},
        {"tiff", Types::tiff, 144},
        {"webp", Types::webp, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto info = ImageInfo::probe(encoded(image, c.format, c.dpi.value_or(0)));
        ASSERT_TRUE(info) << c.format;
        EXPECT_EQ(info->type, c.type) << c.format;
        EXPECT_EQ(info->pixelWidth, 33) << c.format;
        EXPECT_EQ(info->pixelHeight, 17) << c.format;
        if (c.dpi) {
            ASSERT_TRUE(info->dpi) << c.format;
            // The tolerance leaves room for formats that store whole dots per metre, where 144
            // comes back as 143.99.
            EXPECT_NEAR(*info->dpi, *c.dpi, 0.1) << c.format;
        }
    }
    const auto gif = ImageInfo::probe(gifBytes({33, 17}));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->type, Types::gif);
    EXPECT_EQ(gif->pixelWidth, 33);
    EXPECT_EQ(gif->pixelHeight, 17);
    // Lossless WebP has another header than lossy WebP.
    EXPECT_EQ(ImageInfo::probe(encoded(image, "webp", 0, 100))->pixelWidth, 33);
}

TEST(ImageInfoProbe, IsoMediaBrands)
{
    // Builds a 24-byte ftyp box: size and type (8), major brand (4), minor version (4), then two
    // compatible brands (8). The explicit lengths keep the zero bytes, at which a plain C string
    // would end, and the split literal stops the hex escape from swallowing the f of ftyp.
    const auto box = [](const char* major, const char* compatible) {
        return QByteArray("\0\0\0\x18" "ftyp", 8) + major + QByteArray("\0\0\0\0", 4) + "mif1" + compatible;
    };
    EXPECT_EQ(ImageInfo::probe(box("heic", "heic"))->type, Types::heic);
    EXPECT_EQ(ImageInfo::probe(box("avif", "miaf"))->type, Types::avif);
    EXPECT_EQ(ImageInfo::probe(box("mif1", "miaf"))->type, Types::heif);
    EXPECT_FALSE(ImageInfo::probe(QByteArray("\0\0\0\x18" "ftypisom\0\0\0\0isommp42", 24)));
    // The brands alone carry no dimensions, so a recognised type can come with a width of 0.
    EXPECT_EQ(ImageInfo::probe(box("heic", "heic"))->pixelWidth, 0);
}

TEST(ImageInfoProbe, ContentDecidesNotName)
{
    EXPECT_FALSE(ImageInfo::probe(QByteArray("just some text")));
    EXPECT_FALSE(ImageInfo::probe(QByteArray()));
    EXPECT_FALSE(ImageInfo::probe(QByteArray("\x89PNG\r\n\x1A\n", 8))); // signature without IHDR
}

// Damaged headers: every prefix and many random byte changes of each fixture must give an
// answer or none, never a crash, a hang or a negative size.
TEST(ImageInfoProbe, SurvivesTruncatedAndMutatedHeaders)
{
    const QImage image = solidImage({64, 48});
    const QList<QByteArray> fixtures = {
        pngWithChunk(encoded(image, "png", 144), "eXIf", exifBlock(8, 96)),
        jpegWithExif(smallJpeg(), exifBlock(6, 144)),
        gifBytes({64, 48}),
        encoded(image, "bmp", 72),
        encoded(image, "tiff", 72),
        encoded(image, "webp"),
        encoded(image, "webp", 0, 100),
    };
    QRandomGenerator random(20240611);
    int answered = 0;
    for (const QByteArray& fixture : fixtures) {
        const int head = int(std::min<qsizetype>(fixture.size(), 400));
        for (int length = 0; length <= head; ++length) {
            if (const auto info = ImageInfo::probe(fixture.left(length))) {
                EXPECT_TRUE(info->pixelWidth >= 0 && info->pixelHeight >= 0);
            }
        }
        for (int round = 0; round < 2000; ++round) {
            QByteArray mutated = fixture;
            // Up to four bytes of the head change per round; writing to the copy detaches it, so
            // the fixture stays intact for the next round.
            for (int k = 0; k < 4; ++k)
                mutated[random.bounded(head)] = char(random.bounded(256));
            if (const auto info = ImageInfo::probe(mutated)) {
                ++answered;
                EXPECT_TRUE(info->pixelWidth >= 0 && info->pixelHeight >= 0);
            }
        }
    }
    // Guards against a loop that checks nothing because probe turns every altered fixture away.
    EXPECT_GT(answered, 0);
}
