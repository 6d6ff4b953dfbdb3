/*
 * Checks how frame times become GIF delays in whole centiseconds, and how a file's size is
 * estimated from a few sampled frames. Frame counts come first, delays are taken between
 * neighbouring sample times, and overlong delays are split to fit the format's 16-bit field.
 */
#include "core/recording/GifTiming.h"

#include <gtest/gtest.h>
#include <numeric>

using namespace kivano;

namespace {

// The delays of frames that all change, sampled at i / fps over `duration` seconds.
QList<int> delays(double duration, int fps)
{
    const int n = GifTiming::frameCount(duration, fps);
    QList<int> out;
    // The last frame lasts until the end of the recording, not until the next sample time, so the
    // delays cover the whole duration.
    for (int i = 0; i < n; ++i)
        out.append(GifTiming::delayCentiseconds(double(i) / fps, i + 1 < n ? double(i + 1) / fps : duration));
    return out;
}

int sum(const QList<int>& values)
{
    return std::accumulate(values.begin(), values.end(), 0);
}

} // namespace

TEST(GifTiming, DelaysFollowCentisecondBoundaries)
{
    // The boundaries are rounded, not the steps: at 15 fps they fall at 0, 7, 13, 20, 27
    // centiseconds, giving 7, 6, 7, 7. Rounding errors therefore never add up, and two seconds
    // come to exactly 200.
    const QList<int> at15 = delays(2, 15);
    ASSERT_EQ(at15.size(), 30);
    EXPECT_EQ(at15.mid(0, 6), (QList<int>{7, 6, 7, 7, 6, 7}));
    EXPECT_EQ(sum(at15), 200);

    EXPECT_EQ(delays(1, 30).mid(0, 6), (QList<int>{3, 4, 3, 3, 4, 3}));
    EXPECT_EQ(sum(delays(1, 30)), 100);

    // 1.67-centisecond steps: the 1-centisecond ones are raised to 2.
    const QList<int> at60 = delays(1, 60);
    EXPECT_EQ(*std::min_element(at60.begin(), at60.end()), 2);
    EXPECT_TRUE(at60.contains(2));
    EXPECT_GT(sum(at60), 100);

    EXPECT_EQ(delays(0.01, 10), QList<int>{2});
}

TEST(GifTiming, FrameCounts)
{
    // A part frame counts as a whole one, so 2.01 seconds at 10 fps gives 21, and even no duration
    // gives one frame.
    const struct {
        double duration;
        int fps;
        int frames;
    } cases[] = {{2, 15, 30}, {0.01, 10, 1}, {2.01, 10, 21}, {0, 10, 1}, {3, 15, 45}, {0.05, 10, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(GifTiming::frameCount(c.duration, c.fps), c.frames) << c.duration << "@" << c.fps;
}

TEST(GifTiming, LongDelaysAreSplitWithAnExactSum)
{
    // 65536 cannot be split as 65535 and 1, since a piece must be at least 2, so the first piece
    // gives up one. A total of 1 is raised to 2, the one row whose sum changes.
    const struct {
        const char* name;
        int centiseconds;
        QList<int> pieces;
    } cases[] = {
        {"5 s still", 500, {500}},
        {"largest field", 65535, {65535}},
        {"one over", 65536, {65534, 2}},
        {"eleven minutes", 66000, {65535, 465}},
        {"thirty minutes", 180000, {65535, 65535, 48930}},
        {"too short", 1, {2}},
    };
    for (const auto& c : cases) {
        const QList<int> pieces = GifTiming::fieldDelays(c.centiseconds);
        EXPECT_EQ(pieces, c.pieces) << c.name;
        for (int piece : pieces)
            EXPECT_TRUE(piece >= 2 && piece <= 65535) << c.name;
    }
}

TEST(GifTiming, EstimateSamplesPairsAndScales)
{
    const GifTiming::EstimatePlan plan = GifTiming::estimatePlan(3, 15);
    EXPECT_EQ(plan.frames, 45);
    EXPECT_EQ(plan.pairs, (QList<std::pair<int, int>>{{0, 1}, {11, 12}, {22, 23}, {33, 34}}));
    // 400000 bytes over 4 is 100000, times 45 frames is 4500000, and 2 moving pairs of 4 halve
    // that to 2250000.
    EXPECT_EQ(GifTiming::estimateBytes(400000, 4, 45, 2), 2250000);

    const GifTiming::EstimatePlan one = GifTiming::estimatePlan(0.05, 10);
    EXPECT_EQ(one.frames, 1);
    EXPECT_EQ(one.pairs, (QList<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(GifTiming::estimateBytes(1234, 1, 1, 0), 1234);

    // Nothing moves: the share is one pair in k.
    EXPECT_EQ(GifTiming::estimateBytes(400000, 4, 45, 0), 400000 / 4 * 45 / 4);
    // With two frames the second pair has no successor, so it repeats the last frame.
    EXPECT_EQ(GifTiming::estimatePlan(0.2, 10).pairs, (QList<std::pair<int, int>>{{0, 1}, {1, 1}}));
    EXPECT_FALSE(GifTiming::estimateBytes(1000, 0, 45, 0));
}
