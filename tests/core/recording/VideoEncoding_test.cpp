/*
 * Holds the settings meant for the encoders to fixed numbers: the bit rate worked out from picture
 * size and frame rate, the H.264 settings that carry it, and the AAC and PCM sound formats.
 */
#include "core/recording/VideoEncoding.h"

#include <gtest/gtest.h>

using namespace kivano;

TEST(VideoEncoding, BitRateIsPointZeroEightBitsPerPixelWithinBounds)
{
    // The rate is 0.08 * width * height * fps, held between 2,000,000 and 40,000,000. 1920 * 1080
    // * 30 is 62,208,000 pixels a second, which gives 4,976,640.
    const struct {
        int width, height, fps;
        qint64 rate;
    } cases[] = {
        {1920, 1080, 30, 4'976'640},
        {3840, 2160, 60, 39'813'120},
        {5120, 2880, 60, 40'000'000}, // 70.8 M capped
        {640, 480, 10, 2'000'000},    // 245,760 raised
        {1250, 800, 25, 2'000'000},   // exactly 2,000,000 stays
        {1251, 800, 25, 2'001'600},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VideoEncoding::averageBitRate(c.width, c.height, c.fps), c.rate) << c.width << "x" << c.height;
        EXPECT_EQ(VideoEncoding::h264Settings(c.width, c.height, c.fps).averageBitRate, c.rate);
    }
}

TEST(VideoEncoding, H264SettingsAreHighProfileWithoutReorderingInBt709)
{
    const struct {
        // The interval is counted in frames and spans two seconds: 2 * 60 = 120.
        int fps, keyInterval;
    } cases[] = {{60, 120}, {30, 60}};
    for (const auto& c : cases) {
        const VideoEncoding::H264Settings s = VideoEncoding::h264Settings(1280, 720, c.fps);
        EXPECT_EQ(s.width, 1280);
        EXPECT_EQ(s.height, 720);
        EXPECT_EQ(s.fps, c.fps);
        EXPECT_EQ(s.maxKeyFrameInterval, c.keyInterval);
        EXPECT_EQ(s.profile, "high");
        // Without reordering, frames leave the encoder in the order they went in.
        EXPECT_FALSE(s.allowFrameReordering);
        EXPECT_EQ(s.colorPrimaries, "ITU_R_709_2");
        EXPECT_EQ(s.transferFunction, "ITU_R_709_2");
        EXPECT_EQ(s.yCbCrMatrix, "ITU_R_709_2");
    }
}

TEST(VideoEncoding, AacRateDependsOnChannelsAndPcmIsStereoSixteenBit)
{
    EXPECT_EQ(VideoEncoding::aacSettings(1).bitRate, 96000);
    EXPECT_EQ(VideoEncoding::aacSettings(2).bitRate, 160000);
    // More than two channels get the stereo rate.
    EXPECT_EQ(VideoEncoding::aacSettings(6).bitRate, 160000);
    EXPECT_EQ(VideoEncoding::aacSettings(1).sampleRate, 48000);
    EXPECT_EQ(VideoEncoding::aacSettings(1).channels, 1);
    const VideoEncoding::PcmSettings& pcm = VideoEncoding::pcmSettings();
    EXPECT_EQ(pcm.sampleRate, 48000);
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.bitDepth, 16);
    EXPECT_FALSE(pcm.isFloat);
    EXPECT_FALSE(pcm.isBigEndian);
    EXPECT_FALSE(pcm.isNonInterleaved);
    // A second call returns the same object, not an equal copy.
    EXPECT_EQ(&pcm, &VideoEncoding::pcmSettings());
}
