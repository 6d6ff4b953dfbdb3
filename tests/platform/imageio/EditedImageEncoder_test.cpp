/*
 * Follows an edited image back to disk: EditedImageEncoder picks a type from the extension,
 * flattens the image where that type takes no alpha and encodes it at a resolution that follows
 * the scale, and ImageWriter::replaceEdited puts the result in place of the capture. The file
 * tests work in a temporary folder and read the result back, so they check what was really
 * written. A replacement that fails must leave both the old file and its folder untouched.
 */
#include "core/capture/ImageImport.h"
#include "core/capture/ImageInfo.h"
#include "platform/imageio/EditedImageEncoder.h"
#include "platform/imageio/ImageSource.h"
#include "platform/imageio/ImageWriter.h"
#include "support/ImageFiles.h"

#include <QColorSpace>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;
namespace Types = kivano::ImageImport::Types;

TEST(EditedImageEncoder, TypeForExtension)
{
    const QSet<QString> all = {Types::png, Types::jpeg, Types::heic, Types::heif, Types::tiff, Types::bmp};
    const QSet<QString> noHeif = {Types::png, Types::jpeg, Types::heic};
    // The set of encodable types is passed in, so the fallbacks can be tested whatever encoders
    // the machine has. Upper case does not matter, hif gives HEIC when the set lacks HEIF, and an
    // extension that is unknown or whose type is not in the set ends as PNG.
    const struct {
        QString ext;
        QSet<QString> encodable;
        QString type;
    } cases[] = {
        {"JPG", all, Types::jpeg}, {"heif", all, Types::heif}, {"hif", noHeif, Types::heic},
        {"heif", {Types::png}, Types::png}, {"xyz", all, Types::png}, {"gif", all, Types::png},
        {"tif", all, Types::tiff},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditedImageEncoder::type(c.ext, c.encodable), c.type) << c.ext.toStdString();
}

TEST(EditedImageEncoder, PropertiesFollowScaleAndLossiness)
{
    // The resolution is 72 times the scale, and a scale of 0 counts as 1. The second value is
    // present for JPEG, which is lossy, and absent for PNG.
    EXPECT_EQ(EditedImageEncoder::properties(Types::png, 1), (EditedImageEncoder::Properties{72, std::nullopt}));
    EXPECT_EQ(EditedImageEncoder::properties(Types::png, 2), (EditedImageEncoder::Properties{144, std::nullopt}));
    EXPECT_EQ(EditedImageEncoder::properties(Types::png, 0), (EditedImageEncoder::Properties{72, std::nullopt}));
    EXPECT_EQ(EditedImageEncoder::properties(Types::jpeg, 2), (EditedImageEncoder::Properties{144, 0.92}));
    EXPECT_TRUE(EditedImageEncoder::isLossy(Types::avif));
    EXPECT_FALSE(EditedImageEncoder::isLossy(Types::webp));
    const QSet<QString> writable = EditedImageEncoder::systemEncodableTypes();
    EXPECT_TRUE(writable.contains(Types::png));
    EXPECT_TRUE(writable.contains(Types::jpeg));
    EXPECT_FALSE(writable.contains(Types::gif));
}

TEST(EditedImageEncoder, WrittenResolutionIsThatOfTheScale)
{
    for (const QString& type : {Types::png, Types::jpeg, Types::tiff}) {
        const auto at2 = ImageInfo::probe(*EditedImageEncoder::encode(solidImage({8, 8}), type, 2));
        const auto at1 = ImageInfo::probe(*EditedImageEncoder::encode(solidImage({8, 8}), type, 1));
        ASSERT_TRUE(at2 && at1) << type.toStdString();
        EXPECT_EQ(at2->type, type);
        EXPECT_EQ(ImageImport::fileScale(at2->dpi), 2) << type.toStdString();
        // The tolerance allows for rounding in the file. PNG, for one, stores whole pixels per
        // metre: 72 dpi becomes 2835, which reads back as about 72.01.
        EXPECT_NEAR(*at1->dpi, 72, 0.1) << type.toStdString();
    }
}

TEST(EditedImageEncoder, FlattensOverWhite)
{
    // The input is fully transparent black. Blended over white it must turn white; merely dropping
    // the alpha channel would leave it black.
    const auto flat = EditedImageEncoder::flattened(solidImage({4, 4}, QColor(0, 0, 0, 0)));
    ASSERT_TRUE(flat);
    EXPECT_FALSE(flat->hasAlphaChannel());
    EXPECT_EQ(flat->pixel(1, 1), qRgb(255, 255, 255));
    // The type decides whether prepared() flattens: PNG keeps the alpha channel, BMP loses it.
    EXPECT_TRUE(EditedImageEncoder::prepared(solidImage({4, 4}, QColor(0, 0, 0, 0)), Types::png)->hasAlphaChannel());
    EXPECT_FALSE(EditedImageEncoder::prepared(solidImage({4, 4}, QColor(0, 0, 0, 0)), Types::bmp)->hasAlphaChannel());
}

TEST(ImageWriter, ReplacesEditedImageInItsOwnType)
{
    QTemporaryDir dir;
    const QImage halfTransparent = solidImage({20, 10}, QColor(255, 0, 0, 128));
    writeFile(dir.filePath("shot.jpg"), encoded(solidImage({5, 5}), "jpeg"));
    writeFile(dir.filePath("shot.png"), encoded(solidImage({5, 5}), "png"));
    // An extension that names no image type: the replacement falls back to PNG, which here is also
    // what the file held before.
    writeFile(dir.filePath("shot.xyz"), encoded(solidImage({5, 5}), "png"));

    ASSERT_TRUE(ImageWriter::replaceEdited(halfTransparent, dir.filePath("shot.jpg"), 2));
    const auto jpeg = ImageSource::open(dir.filePath("shot.jpg"));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->info().type, Types::jpeg);
    EXPECT_EQ(jpeg->info().dpi, 144.0);
    const QRgb over = jpeg->image().pixel(10, 5); // red at half strength over white
    EXPECT_NEAR(qRed(over), 255, 6);
    // The white below shows through with weight 255 - 128, so green comes to 127, while red is 255
    // in both layers. The margins are there because JPEG is lossy.
    EXPECT_NEAR(qGreen(over), 127, 8);

    ASSERT_TRUE(ImageWriter::replaceEdited(halfTransparent, dir.filePath("shot.png"), 1));
    const QImage png = ImageWriter::loadImage(dir.filePath("shot.png"));
    // PNG keeps the alpha, so the half transparency comes back instead of being blended over
    // white.
    EXPECT_NEAR(qAlpha(png.pixel(3, 3)), 128, 1);

    ASSERT_TRUE(ImageWriter::replaceEdited(halfTransparent, dir.filePath("shot.xyz"), 1));
    EXPECT_EQ(ImageSource::open(dir.filePath("shot.xyz"))->info().type, Types::png);

    // Only the three captures: no hidden temporary file is left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(ImageWriter, AnEditedCaptureKeepsItsColourSpace)
{
    QTemporaryDir dir;
    QImage p3 = solidImage({6, 4}, QColor(200, 40, 30));
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    for (const char* name : {"shot.png", "shot.jpg"}) {
        writeFile(dir.filePath(name), encoded(p3, QByteArray(name).endsWith("png") ? "png" : "jpeg"));
        ASSERT_TRUE(ImageWriter::replaceEdited(p3, dir.filePath(name), 1));
        // Only the primaries are compared; DciP3D65 is Qt's name for those of Display P3.
        EXPECT_EQ(ImageWriter::loadImage(dir.filePath(name)).colorSpace().primaries(), QColorSpace::Primaries::DciP3D65)
            << name;
    }
}

TEST(ImageWriter, FailureLeavesCaptureAndFolderAsTheyWere)
{
    QTemporaryDir dir;
    const QByteArray original = encoded(solidImage({5, 5}), "png");
    writeFile(dir.filePath("shot.png"), original);
    // A null image has nothing to encode, and a missing target is refused because replaceEdited
    // replaces a capture and does not create one.
    EXPECT_FALSE(ImageWriter::replaceEdited(QImage(), dir.filePath("shot.png"), 1));
    EXPECT_FALSE(ImageWriter::replaceEdited(solidImage({5, 5}), dir.filePath("missing.png"), 1));
    EXPECT_EQ(readFile(dir.filePath("shot.png")), original);
    // Comparing the whole listing, hidden files included, catches a leftover temporary file as
    // well as a newly created missing.png.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"shot.png"});
}

TEST(ImageWriter, LoadImageTurnsUpright)
{
    QTemporaryDir dir;
    // EXIF orientation 6 asks for a quarter turn, so the stored 40 x 30 loads as 30 x 40.
    // Orientation 1 is already upright and keeps its size.
    writeFile(dir.filePath("a.jpg"), jpegWithExif(encoded(solidImage({40, 30}), "jpeg"), exifBlock(6)));
    writeFile(dir.filePath("b.jpg"), jpegWithExif(encoded(solidImage({40, 30}), "jpeg"), exifBlock(1)));
    EXPECT_EQ(ImageWriter::loadImage(dir.filePath("a.jpg")).size(), QSize(30, 40));
    EXPECT_EQ(ImageWriter::loadImage(dir.filePath("b.jpg")).size(), QSize(40, 30));
    // A file that cannot be opened gives a null image, which callers can test for.
    EXPECT_TRUE(ImageWriter::loadImage(dir.filePath("none.jpg")).isNull());
}
