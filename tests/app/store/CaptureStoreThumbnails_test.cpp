/*
 * Checks what the store returns as a thumbnail for photos, long captures, videos, text and links.
 * Each test puts a file into the fixture's store, asks for the thumbnail of the resulting item and
 * compares its size, pixels or cache key. An empty result means that no preview could be made.
 */
#include "StoreFixture.h"


using namespace kivano;
using namespace kivano::test;

using CaptureStoreThumbnails = StoreFixture;

TEST_F(CaptureStoreThumbnails, OrientedPhotoFitsIn1024)
{
    writeFile(home.path() + "/photo.jpg", jpegWithExif(encoded(solidImage({4000, 3000}), "jpeg"), exifBlock(6)));
    const auto photo = store->intake().importFile(home.path() + "/photo.jpg", std::nullopt, true);
    ASSERT_TRUE(photo);
    const auto picture = store->thumbnail(*photo);
    ASSERT_TRUE(picture);
    // The sides are swapped by the orientation: 4000 by 3000 is shown as 3000 by 4000, and scaling
    // by 1024/4000 gives 768 by 1024.
    EXPECT_EQ(picture->size(), QSize(768, 1024));
    EXPECT_EQ(picture->devicePixelRatio(), 1.0);
}

// A long scrolling capture keeps its top, twice as tall as wide, within the 1024 bounds; decoded
// whole the largest would pass the thumbnail's memory limit. The first 300 rows are light.
TEST_F(CaptureStoreThumbnails, TallCapturesKeepTheirTopSharp)
{
    // In the second case the top 4800 of 30000 rows are kept, twice the width of 2400. Scaling by
    // 1024/4800 gives 512 by 1024 and turns the 300 light rows into 64.
    const struct {
        QSize size;
        QSize thumbnail;
        int lightRows; // rows of the thumbnail that come from the light head
    } cases[] = {
        {{490, 30087}, {490, 980}, 300},
        {{2400, 30000}, {512, 1024}, 64},
        {{1000, 1900}, {539, 1024}, 161}, // not twice as tall: whole
    };
    for (const auto& c : cases) {
        const QString name = QStringLiteral("long %1.png").arg(c.size.width());
        writeFile(capturePath(name), rowsPng(c.size, 3, [&](int y, uchar* row) {
                      std::fill_n(row, 3 * c.size.width(), uchar(y < 300 ? 250 : 10));
                  }));
        const auto shot = store->intake().add(capturePath(name), std::nullopt);
        ASSERT_TRUE(shot);
        const auto picture = store->thumbnail(*shot);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->size(), c.thumbnail) << c.size.width();
        // Samples the middle of the light band and a row 8 below its end, clear of blending at the
        // edge. Were the first case squeezed whole into 1024 rows, its light head would be about
        // 10 rows high and row 150 would be dark.
        const int middle = picture->width() / 2;
        EXPECT_EQ(picture->pixel(middle, c.lightRows / 2), qRgb(250, 250, 250)) << c.size.width();
        EXPECT_EQ(picture->pixel(middle, c.lightRows + 8), qRgb(10, 10, 10)) << c.size.width();
    }
}

TEST_F(CaptureStoreThumbnails, CachedUntilTheImageChanges)
{
    const CaptureItem shot = addShot();
    const auto first = store->thumbnail(shot);
    const auto second = store->thumbnail(shot);
    ASSERT_TRUE(first && second);
    // Equal cache keys mean both results share the same image data, so the second was not decoded
    // anew.
    EXPECT_EQ(first->cacheKey(), second->cacheKey());
    store->close(shot.id); // closing keeps the entry
    EXPECT_EQ(store->thumbnail(shot)->cacheKey(), first->cacheKey());

    writeFile(capturePath(shot.fileName), encoded(solidImage({40, 30}), "png"));
    store->itemDidChangeImage(shot.id);
    // The item is fetched again because the local one is a copy from before the change.
    EXPECT_EQ(store->thumbnail(*store->item(shot.id))->size(), QSize(40, 30));
}

TEST_F(CaptureStoreThumbnails, VideoNeedsItsPoster)
{
    const CaptureItem video = appendFile("clip.mp4", "movie");
    EXPECT_FALSE(store->thumbnail(video));

    const QString trimmed = capturePath(".trim-1.mp4");
    writeFile(trimmed, "trimmed");
    // A result that tests false means success here. Neither file holds real video, so the 64 by 32
    // picture can only come from the image passed last.
    ASSERT_FALSE(store->replaceMedia(video.id, trimmed, TrimDocument{}, {64, 32}, 1, 1, solidImage({64, 32})));
    const auto picture = store->thumbnail(*store->item(video.id));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(64, 32));
}

TEST_F(CaptureStoreThumbnails, TextAndLinkPreviews)
{
    const auto add = [&](const QString& name, const QByteArray& data) { return appendFile(name, data); };
    const auto text = store->thumbnail(add("a.txt", "hello"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->deviceIndependentSize(), QSizeF(640, 360));
    EXPECT_TRUE(store->thumbnail(add("b.webloc", *ClipboardContent::link("https://example.com").encoded())));
    // The byte C3 opens a two-byte sequence, but 28 is no continuation byte, so decoding fails.
    EXPECT_FALSE(store->thumbnail(add("c.txt", "\xC3\x28 not UTF-8")));
    // A bare address is not the encoded form used for b.webloc, so it has no preview.
    EXPECT_FALSE(store->thumbnail(add("d.webloc", "https://example.com")));
}
