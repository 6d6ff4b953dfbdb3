#include "platform/media/FrameSampler.h"
#include "platform/media/GIFMaker.h"
#include "platform/media/InProcessMediaCalls.h"
#include "platform/media/MoviePlayer.h"
#include "platform/media/MovieReader.h"
#include "support/MovieFixtures.h"
#include "support/XSession.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

// Every road from a movie's frames to a picture, for widths that are and are not a multiple of
// 16 pixels: the colour conversion must stay inside the picture's rows. An overrun shows under a
// checking allocator (ctest runs this suite once more with glibc's), or as a crash.

namespace {

const QColor kFill(40, 160, 220);

class MovieWidths : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        MovieSpec spec;
        spec.size = {GetParam(), 64};
        spec.frames = {{0, solidFrame(spec.size, kFill)}, {0.5, solidFrame(spec.size, kFill)}};
        spec.end = 1;
        ASSERT_TRUE(writeMovie(movie(), spec));
    }

    QString movie() const { return dir.filePath("m.mp4"); }

    // The picture is the movie's colour up to its last column.
    static void expectFilled(const QImage& image, int width)
    {
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), width);
        for (int x : {0, width / 2, width - 1})
            EXPECT_LT(colourDistance(image.pixel(x, image.height() / 2), kFill.rgb()), 12) << "column " << x;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_P(MovieWidths, PosterFrame)
{
    expectFilled(MovieReader::posterFrame(movie()), std::min(GetParam(), 1024)); // fitted into 1024 × 1024
}

TEST_P(MovieWidths, PlayerFrame)
{
    InProcessMediaCalls media;
    MoviePlayer player(media);
    ASSERT_TRUE(player.open(movie()));
    player.seek(0.6);
    ASSERT_TRUE(waitUntil([&] { return !player.currentFrame().isNull(); }));
    expectFilled(player.currentFrame(), GetParam());
}

TEST_P(MovieWidths, GifFrame)
{
    const QString gif = dir.filePath("m.gif");
    ASSERT_TRUE(GIFMaker::make({movie(), gif, 10, 0}).has_value());
    QImageReader reader(gif);
    expectFilled(reader.read().convertToFormat(QImage::Format_RGB32), GetParam());
}

// The trim window's filmstrip: frames scaled to its width.
TEST_P(MovieWidths, SampledFrames)
{
    for (int maxWidth : {0, 160, GetParam() - 2}) {
        std::unique_ptr<FrameSampler> sampler = FrameSampler::open(movie(), maxWidth);
        ASSERT_TRUE(sampler);
        for (double at : {0.0, 0.6}) {
            const std::optional<QImage> frame = sampler->frameAt(at);
            ASSERT_TRUE(frame) << maxWidth << " at " << at;
            expectFilled(*frame, sampler->frameSize().width());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, MovieWidths, ::testing::Values(400, 1000, 1400, 1402, 1416));
