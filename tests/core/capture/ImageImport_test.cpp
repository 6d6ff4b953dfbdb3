/*
 * Covers the rules for bringing image files in: which types are known, which name and extension
 * the stored copy gets, how resolution and orientation are read, and how a batch is split and
 * reported. They are plain functions on names, numbers and lists, so no image is decoded here. An
 * empty result means there is no usable answer, such as a name with nothing left after cleaning.
 * Fallbacks are deliberate values: png for an unknown extension, scale 1 for an unknown
 * resolution.
 */
#include "core/capture/ImageImport.h"

#include <gtest/gtest.h>

namespace ImageImport = kivano::ImageImport;
namespace Types = kivano::ImageImport::Types;

TEST(ImageImportFormats, NineTypesInTableOrder)
{
    EXPECT_EQ(ImageImport::typeIdentifiers(),
              QStringList({"public.png", "public.jpeg", "public.heic", "public.heif", "public.tiff",
                           "com.microsoft.bmp", "com.compuserve.gif", "org.webmproject.webp", "public.avif"}));
}

TEST(ImageImportFormats, StoredExtension)
{
    // A source extension that belongs to the type is kept in lower case; otherwise the type's
    // usual one is taken. So "jpe" stays, "png" on a JPEG becomes "jpg", and "HEIF" on a HEIC file
    // becomes "heic". A type outside the table gives nothing.
    const struct {
        QString type;
        QString source;
        std::optional<QString> stored;
    } cases[] = {
        {Types::jpeg, "JPG", "jpg"},     {Types::jpeg, "jpe", "jpe"},  {Types::jpeg, "png", "jpg"},
        {Types::png, "dat", "png"},      {Types::png, "", "png"},      {Types::heic, "HEIF", "heic"},
        {Types::heif, "HIF", "hif"},     {Types::tiff, "TIF", "tif"},  {"public.svg-image", "svg", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageImport::storedExtension(c.type, c.source), c.stored) << c.type.toStdString() << " " << c.source.toStdString();
}

TEST(ImageImportFormats, EditedTypeAndAlpha)
{
    EXPECT_EQ(ImageImport::editedType("JPE"), Types::jpeg);
    EXPECT_EQ(ImageImport::editedType("hif"), Types::heif);
    // Unlike storedExtension, this has an answer for unknown and empty extensions.
    EXPECT_EQ(ImageImport::editedType("xyz"), Types::png);
    EXPECT_EQ(ImageImport::editedType(""), Types::png);
    EXPECT_TRUE(ImageImport::flattensAlpha(Types::jpeg));
    EXPECT_TRUE(ImageImport::flattensAlpha(Types::bmp));
    EXPECT_FALSE(ImageImport::flattensAlpha(Types::png));
    EXPECT_FALSE(ImageImport::flattensAlpha(Types::heic));
}

TEST(ImageImportNames, StoredBaseName)
{
    // The limit is 200 bytes of UTF-8, not characters. This syllable takes three, so 67 make 201
    // and 66 with two letters make exactly 200.
    const QString korean67 = QString(67, QChar(0xD55C)); // 201 UTF-8 bytes
    const QString korean66 = QString(66, QChar(0xD55C)) + "ab"; // 200 bytes
    // Slashes, colons and line breaks are removed, and spaces and dots at the front are trimmed,
    // while dots inside stay. "./.." loses its slash, becomes "..." and then has nothing left. A
    // name that is too long is refused, not shortened.
    const struct {
        QString name;
        std::optional<QString> cleaned;
    } cases[] = {
        {"  ..Holiday photos  ", "Holiday photos"},
        {"a/b:c", "abc"},
        {"line\nbreak\u2028here\r", "linebreakhere"},
        {"...", std::nullopt},
        {"   ", std::nullopt},
        {"./..", std::nullopt},
        {"name.with.dots", "name.with.dots"},
        {korean67, std::nullopt},
        {korean66, korean66},
        {QString::fromUtf8("\xF0\x9F\x98\x80 smile"), QString::fromUtf8("\xF0\x9F\x98\x80 smile")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImageImport::storedBaseName(c.name), c.cleaned) << c.name.toStdString();
}

TEST(ImageImportRules, FileScaleWindow)
{
    EXPECT_EQ(ImageImport::fileScale(144.0), 2);
    EXPECT_EQ(ImageImport::fileScale(143.9), 2);
    // The lower bound belongs to the window and 145 does not.
    EXPECT_EQ(ImageImport::fileScale(143.0), 2);
    // PNG stores whole pixels per metre, so 144 dpi comes back as 5669 · 0.0254 ≈ 143.99. An exact
    // comparison with 144 would miss it.
    EXPECT_EQ(ImageImport::fileScale(5669 * 0.0254), 2); // 144 dpi as PNG stores it
    EXPECT_EQ(ImageImport::fileScale(72.0), 1);
    EXPECT_EQ(ImageImport::fileScale(142.9), 1);
    EXPECT_EQ(ImageImport::fileScale(145.0), 1);
    EXPECT_EQ(ImageImport::fileScale(300.0), 1);
    EXPECT_EQ(ImageImport::fileScale(std::nullopt), 1);
}

TEST(ImageImportRules, OrientationAndSizes)
{
    // Orientations 5 to 8 include a quarter turn, so width and height change places.
    for (int o : {5, 6, 7, 8})
        EXPECT_EQ(ImageImport::displaySize(4000, 3000, o), std::make_pair(qint64(3000), qint64(4000))) << o;
    // A missing or invalid orientation leaves the size as stored, and so do 1 and 4, which need no
    // quarter turn.
    for (std::optional<int> o : {std::optional<int>(), std::optional<int>(1), std::optional<int>(4), std::optional<int>(9)})
        EXPECT_EQ(ImageImport::displaySize(4000, 3000, o), std::make_pair(qint64(4000), qint64(3000)));
    EXPECT_FALSE(ImageImport::needsTransform(std::nullopt));
    EXPECT_FALSE(ImageImport::needsTransform(1));
    EXPECT_TRUE(ImageImport::needsTransform(2));
    EXPECT_TRUE(ImageImport::needsTransform(8));
    // 0 and 9 lie outside the valid range 1 to 8 and are treated like a missing value.
    EXPECT_FALSE(ImageImport::needsTransform(0));
    EXPECT_FALSE(ImageImport::needsTransform(9));
    // 100 · 1024 · 1024; the limit itself is still allowed.
    EXPECT_FALSE(ImageImport::exceedsSizeLimit(104857600));
    EXPECT_TRUE(ImageImport::exceedsSizeLimit(104857601));
}

TEST(ImageImportBatches, SplitAndBatch)
{
    // The first number is what is taken, 20 at most, and the second is the rest. A negative count
    // gives two zeros.
    EXPECT_EQ(ImageImport::split(25), (ImageImport::Split{20, 5}));
    EXPECT_EQ(ImageImport::split(3), (ImageImport::Split{3, 0}));
    EXPECT_EQ(ImageImport::split(-1), (ImageImport::Split{0, 0}));

    using Result = std::variant<QString, ImageImport::Failure>;
    // One failed item does not stop those after it: successes and failures go into separate lists,
    // each in input order.
    const auto [opened, failures] = ImageImport::batch<QString>(
        QList<Result>{QString("a"), ImageImport::Failure::tooLarge, QString("b"), ImageImport::Failure::unsupported});
    EXPECT_EQ(opened, QList<QString>({"a", "b"}));
    EXPECT_EQ(failures, QList<ImageImport::Failure>({ImageImport::Failure::tooLarge, ImageImport::Failure::unsupported}));
}

TEST(ImageImportBatches, PreviewsOnlyAfterFinderOrMenuWhenIdle)
{
    using Route = ImageImport::OpenRoute;
    // A preview needs three things at once: the menu or Finder route, at least one opened image,
    // and false as the last argument. The calls below break one condition at a time.
    EXPECT_FALSE(ImageImport::previewsAfterOpening(Route::drop, 3, false));
    EXPECT_TRUE(ImageImport::previewsAfterOpening(Route::menu, 3, false));
    EXPECT_TRUE(ImageImport::previewsAfterOpening(Route::finder, 1, false));
    EXPECT_FALSE(ImageImport::previewsAfterOpening(Route::finder, 1, true));
    EXPECT_FALSE(ImageImport::previewsAfterOpening(Route::menu, 0, false));
    EXPECT_FALSE(ImageImport::previewsAfterOpening(Route::clipboard, 2, false));
    EXPECT_FALSE(ImageImport::previewsAfterOpening(Route::urlAdd, 2, false));
}
