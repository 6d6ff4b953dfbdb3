#include "StoreFixture.h"


using namespace kivano;
using namespace kivano::test;

using CaptureStoreThumbnails = StoreFixture;

TEST_F(CaptureStoreThumbnails, OrientedPhotoFitsIn1024)
{
    writeFile(home.path() + "/photo.jpg", jpegWithExif(encoded(solidImage({4000, 3000}), "jpeg"), exifBlock(6)));
    const auto photo = store->importFile(home.path() + "/photo.jpg", std::nullopt, true);
    ASSERT_TRUE(photo);
    const auto picture = store->thumbnail(*photo);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(768, 1024));
    EXPECT_EQ(picture->devicePixelRatio(), 1.0);
}

// A long scrolling capture: decoded whole it would pass the thumbnail's memory limit.
TEST_F(CaptureStoreThumbnails, TallScrollingCaptureGetsOne)
{
    writeFile(capturePath("long.png"), rowsPng({2400, 30000}, 3, [](int y, uchar* row) {
                  std::fill_n(row, 3 * 2400, uchar(y < 15000 ? 250 : 10));
              }));
    const auto shot = store->add(capturePath("long.png"), std::nullopt);
    ASSERT_TRUE(shot);
    const auto picture = store->thumbnail(*shot);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(82, 1024));
    EXPECT_EQ(picture->pixel(40, 100), qRgb(250, 250, 250));
    EXPECT_EQ(picture->pixel(40, 900), qRgb(10, 10, 10));
}

TEST_F(CaptureStoreThumbnails, CachedUntilTheImageChanges)
{
    const CaptureItem shot = addShot();
    const auto first = store->thumbnail(shot);
    const auto second = store->thumbnail(shot);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->cacheKey(), second->cacheKey());
    store->close(shot.id); // closing keeps the entry
    EXPECT_EQ(store->thumbnail(shot)->cacheKey(), first->cacheKey());

    writeFile(capturePath(shot.fileName), encoded(solidImage({40, 30}), "png"));
    store->itemDidChangeImage(shot.id);
    EXPECT_EQ(store->thumbnail(*store->item(shot.id))->size(), QSize(40, 30));
}

TEST_F(CaptureStoreThumbnails, VideoNeedsItsPoster)
{
    const CaptureItem video = appendFile("clip.mp4", "movie");
    EXPECT_FALSE(store->thumbnail(video));

    const QString trimmed = capturePath(".trim-1.mp4");
    writeFile(trimmed, "trimmed");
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
    EXPECT_FALSE(store->thumbnail(add("c.txt", "\xC3\x28 not UTF-8")));
    EXPECT_FALSE(store->thumbnail(add("d.webloc", "https://example.com")));
}
