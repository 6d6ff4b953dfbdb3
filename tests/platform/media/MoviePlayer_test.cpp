#include "platform/media/InProcessMediaCalls.h"
#include "platform/media/MoviePlayer.h"

#include "support/MovieFixtures.h"
#include "support/PulseServer.h"
#include "support/TempHome.h"
#include "support/XSession.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace kivano;
using namespace kivano::test;

namespace {

// Three seconds, a block moving two pixels every 0.1 s over grey: small changes, so one key frame
// at the start and only decoding on from it finds the frame on screen at a later time.
class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        spec.size = {80, 48};
        spec.fps = 30;
        for (int i = 0; i < 30; ++i) {
            QImage frame = solidFrame(spec.size, QColor(90, 90, 90));
            for (int y = 16; y < 32; ++y)
                for (int x = 2 * i; x < 2 * i + 16; ++x)
                    frame.setPixel(x, y, qRgb(250, 200, 40));
            spec.frames.append({i * 0.1, frame});
        }
        spec.end = 3;
        ASSERT_TRUE(writeMovie(dir.filePath("run.mp4"), spec));
        ASSERT_TRUE(player.open(dir.filePath("run.mp4")));
    }

    // The frame shown, told by where its block begins; -1 before any.
    int shownFrame() const
    {
        const QImage& frame = player.currentFrame();
        for (int x = 0; x < frame.width(); ++x) {
            if (colourDistance(frame.pixel(x, 24), qRgb(250, 200, 40)) < 60)
                return (x + 1) / 2;
        }
        return -1;
    }

    QTemporaryDir dir;
    MovieSpec spec;
    InProcessMediaCalls media;
    MoviePlayer player{media};
};

} // namespace

TEST_F(MoviePlayerTest, SeekingWhilePausedShowsTheFrameOnScreenAtThatTime)
{
    const struct {
        double seconds;
        int frame;
    } cases[] = {{1.25, 12}, {1.2, 12}, {0.05, 0}, {2.99, 29}, {0.7, 7}};
    for (const auto& c : cases) {
        player.seek(c.seconds);
        EXPECT_TRUE(waitUntil([&] { return !player.currentFrame().isNull(); })) << c.seconds;
        EXPECT_EQ(shownFrame(), c.frame) << c.seconds;
        EXPECT_NEAR(player.position(), c.frame * 0.1, 0.002) << c.seconds;
    }
}

TEST_F(MoviePlayerTest, PlayingKeepsToTheRange)
{
    QSignalSpy finished(&player, &MoviePlayer::finished);
    player.setRange(1.0, 1.5);
    player.play(); // from outside the range: starts at its beginning
    EXPECT_EQ(player.position(), 1.0);
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_GE(shownFrame(), 10);
    EXPECT_LE(shownFrame(), 14) << "stops at the range's end, not the movie's";

    player.play(); // again from the range's start, not from its end
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(player.position(), 1.0);
}

// The sound output keeps the time while there is sound; a track that ends before the picture
// leaves the rest to the steady clock.
namespace {

void playToTheEndOfAMovieWhoseSoundEndsFirst()
{
    test::TempHome home;
    test::PulseServer pulse(home.runtimeDir());
    ASSERT_TRUE(pulse.isRunning());
    QTemporaryDir dir;
    MovieSpec spec;
    spec.frames = colourRun(spec.size, 60, 0, 1.0 / 30);
    spec.end = 2;
    spec.tones = {{2, 440, 0, 0.5}};
    ASSERT_TRUE(writeMovie(dir.filePath("short sound.mp4"), spec));

    InProcessMediaCalls media;
    MoviePlayer player(media);
    ASSERT_TRUE(player.open(dir.filePath("short sound.mp4")));
    ASSERT_TRUE(player.hasSoundOutput());
    QSignalSpy finished(&player, &MoviePlayer::finished);
    player.play();
    EXPECT_TRUE(waitUntil([&] { return player.position() > 1.0; }, 20000)) << "stuck at " << player.position();
    ASSERT_TRUE(waitUntil([&] { return !finished.isEmpty(); }, 20000));
    EXPECT_NEAR(player.position(), 2.0, 1.0 / 30 + 1e-3);
}

} // namespace

// Qt's audio meets a sound server once per process, the first it finds, and never another: an
// earlier test of this process left it with none. So the test runs in a process of its own.
TEST(MoviePlayerSound, PlayingGoesOnToTheEndWhenTheSoundEndsFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            playToTheEndOfAMovieWhoseSoundEndsFirst();
            std::fflush(stdout);
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}
