/*
 * Opens images through ImageSource, from files and from bytes in memory, and checks the type, the
 * sizes and the pixels it hands out. The type follows the content and not the file name, and a
 * thumbnail is upright and fits the given larger side. The pictures are generated by the tests and
 * their helpers, so no sample files are needed.
 */
#include "core/capture/ImageImport.h"
#include "platform/imageio/EditedImageEncoder.h"
#include "platform/imageio/ImageSource.h"
#include "support/ImageFiles.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kivano;
using namespace kivano::test;
namespace Types = kivano::ImageImport::Types;

TEST(ImageSource, OpensByContentWhateverTheName)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("photo.png"), encoded(solidImage({30, 20}), "jpeg"));
    writeFile(dir.filePath("notes.jpg"), "not an image at all");
    const auto jpeg = ImageSource::open(dir.filePath("photo.png"));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->info().type, Types::jpeg);
    EXPECT_EQ(jpeg->image().size(), QSize(30, 20));
    EXPECT_FALSE(ImageSource::open(dir.filePath("notes.jpg")));
    EXPECT_FALSE(ImageSource::open(dir.filePath("missing.png")));
}

TEST(ImageSource, NeverBlocksOnAFifo)
{
    QTemporaryDir dir;
    // An ordinary open for reading waits until a FIFO has a writer, and this one never gets any. A
    // regression would therefore show as a test that hangs, not as one that fails.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("shot.png")).constData(), 0600), 0);
    EXPECT_FALSE(ImageSource::open(dir.filePath("shot.png")));
}

TEST(ImageSource, OrientationSixTurnsImageAndThumbnail)
{
    QImage stored(4000, 3000, QImage::Format_RGB32);
    stored.fill(Qt::white);
    stored.setPixel(0, 0, qRgb(255, 0, 0));
    const auto source = ImageSource::fromData(jpegWithExif(encoded(stored, "jpeg"), exifBlock(6)));
    ASSERT_TRUE(source);
    // image() gives the pixels as stored, while uprightImage() and thumbnail() apply the
    // orientation. The upright 3000 x 4000 is reduced to a height of 1024, which makes the width
    // 3000 * 1024 / 4000 = 768.
    EXPECT_EQ(source->image().size(), QSize(4000, 3000));
    EXPECT_EQ(source->uprightImage().size(), QSize(3000, 4000));
    EXPECT_EQ(source->thumbnail(1024).size(), QSize(768, 1024));
}

TEST(ImageSource, ThumbnailsFitTheLargerSide)
{
    // The larger side comes down to 1024 and the other keeps the ratio: 1800 * 1024 / 2880 = 640,
    // and 300 * 1024 / 2000 = 153.6, rounded to 154. The 600 x 400 picture already fits and is not
    // enlarged.
    const struct {
        QByteArray data;
        QSize expected;
    } cases[] = {
        {encoded(solidImage({2880, 1800}), "png"), {1024, 640}},
        {encoded(solidImage({600, 400}), "png"), {600, 400}},
        {gifBytes({300, 2000}), {154, 1024}},
        {encoded(solidImage({900, 1440}), "webp"), {640, 1024}},
    };
    for (const auto& c : cases) {
        const auto source = ImageSource::fromData(c.data);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->thumbnail(1024).size(), c.expected);
    }
}

// A 10000 x 10000 PNG: far too large to decode whole for a thumbnail on the GUI thread, so the
// thumbnail is made row by row; the whole image still loads for editing.
TEST(ImageSource, LargePngLoadsWholeAndMakesAThumbnail)
{
    QImage huge(10000, 10000, QImage::Format_Grayscale8);
    huge.fill(128);
    const auto source = ImageSource::fromData(encoded(huge, "png"));
    // Frees the 100 MB of source pixels before the whole picture is decoded again below.
    huge = QImage();
    ASSERT_TRUE(source);
    const QImage thumbnail = source->thumbnail(1024);
    ASSERT_EQ(thumbnail.size(), QSize(1024, 1024));
    EXPECT_EQ(thumbnail.pixel(512, 512), qRgb(128, 128, 128));
    EXPECT_EQ(source->image().size(), QSize(10000, 10000));
}

TEST(ImageSource, HeifFamilyThroughLibheif)
{
    const QSet<QString> writable = EditedImageEncoder::systemEncodableTypes();
    if (!writable.contains(Types::heic))
        GTEST_SKIP() << "this build has no HEIC encoder";
    const auto heic = EditedImageEncoder::encode(solidImage({64, 48}, Qt::red), Types::heic, 1);
    ASSERT_TRUE(heic);
    const auto source = ImageSource::fromData(*heic);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->info().type, Types::heic);
    EXPECT_EQ(source->info().pixelWidth, 64);
    EXPECT_EQ(source->info().pixelHeight, 48);
    const QImage decoded = source->image();
    ASSERT_EQ(decoded.size(), QSize(64, 48));
    // HEIC is lossy here, so the test asks for a strong red and not for exactly 255.
    EXPECT_GT(qRed(decoded.pixel(32, 24)), 200);
    EXPECT_EQ(source->thumbnail(32).size(), QSize(32, 24));
}
