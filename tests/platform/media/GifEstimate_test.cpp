#include "platform/media/GifEstimate.h"

#include "platform/media/GIFMaker.h"
#include "support/MovieFixtures.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// A busy picture, so a frame's bytes outweigh the file's header; `shift` moves it.
QImage pattern(QSize size, int shift)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(((x + shift) * 37) & 0xff, (y * 53 + shift * 11) & 0xff, ((x ^ y) * 7) & 0xff));
    return image;
}

} // namespace

TEST(GifEstimate, ScalesSampledFramesToTheRange)
{
    QTemporaryDir dir;
    MovieSpec changing;
    for (int i = 0; i < 30; ++i)
        changing.frames.append({i * 0.1, pattern(changing.size, i)});
    changing.end = 3;
    ASSERT_TRUE(writeMovie(dir.filePath("changing.mp4"), changing));
    MovieSpec still;
    still.frames = {{0, pattern(still.size, 0)}};
    still.end = 3;
    ASSERT_TRUE(writeMovie(dir.filePath("still.mp4"), still));

    // One frame: the size of a one-frame GIF, give or take its loop and delay blocks.
    ASSERT_TRUE(GIFMaker::make({dir.filePath("still.mp4"), dir.filePath("one.gif"), 10, 0, GIFMaker::Range{0, 0.05}}));
    const auto one = GifEstimate::bytes(dir.filePath("still.mp4"), 0, 0.05, 10, 0);
    ASSERT_TRUE(one);
    EXPECT_NEAR(double(*one), double(QFileInfo(dir.filePath("one.gif")).size()), 40);
    EXPECT_GT(*one, 1000);

    // 30 frames: a still counts one changing pair in four, a movie changing every frame all four.
    const auto moving = GifEstimate::bytes(dir.filePath("changing.mp4"), 0, 3, 10, 0);
    const auto resting = GifEstimate::bytes(dir.filePath("still.mp4"), 0, 3, 10, 0);
    ASSERT_TRUE(moving && resting);
    EXPECT_GT(*moving, *one * 30 * 3 / 4);
    EXPECT_LT(*resting, *moving / 3);

    EXPECT_FALSE(GifEstimate::bytes(dir.filePath("changing.mp4"), 12, 3, 15, 0)) << "beyond the end";
    EXPECT_FALSE(GifEstimate::bytes(dir.filePath("changing.mp4"), 1, 0, 15, 0)) << "no length";
    EXPECT_FALSE(GifEstimate::bytes(dir.filePath("missing.mp4"), 0, 1, 15, 0)) << "no movie";
    const std::atomic<bool> cancelled = true;
    EXPECT_FALSE(GifEstimate::bytes(dir.filePath("changing.mp4"), 0, 3, 15, 0, &cancelled)) << "cancelled";
}
