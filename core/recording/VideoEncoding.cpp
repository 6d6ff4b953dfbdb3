/*
 * Derives encoder settings from frame size and frame rate by plain arithmetic, keeping no state
 * between calls. The H.264 settings take their bit rate from averageBitRate, while the x264 preset
 * is chosen separately from the pixel rate, so both need the same three numbers to describe one
 * movie.
 */
#include "core/recording/VideoEncoding.h"

#include <algorithm>

namespace kivano::VideoEncoding {

namespace {

constexpr double kBitsPerPixel = 0.08;
constexpr double kMinimumRate = 2'000'000;
constexpr double kMaximumRate = 40'000'000;

// Pixels per second up to which each preset holds 60 fps on two cores (bench/record_vs_ffmpeg.sh).
constexpr qint64 kVeryfastLimit = 1280LL * 720 * 30;
constexpr qint64 kSuperfastLimit = 1920LL * 1080 * 30;

} // namespace

qint64 averageBitRate(int width, int height, int fps)
{
    // Each factor is widened first because the product can exceed an int: 7680 x 4320 at 120 fps
    // is 3,981,312,000 pixels per second.
    const qint64 pixels = qint64(width) * qint64(height) * qint64(fps);
    const double rate = double(pixels) * kBitsPerPixel;
    // 1920 x 1080 at 60 fps gives 9,953,280 bit/s, between the limits; a zero or negative size
    // falls to the minimum.
    return qint64(rate <= kMinimumRate ? kMinimumRate : std::min(kMaximumRate, rate));
}

H264Settings h264Settings(int width, int height, int fps)
{
    H264Settings settings;
    settings.width = width;
    settings.height = height;
    settings.fps = fps;
    settings.averageBitRate = averageBitRate(width, height, fps);
    settings.maxKeyFrameInterval = 2 * fps;
    return settings;
}

AacSettings aacSettings(int channels)
{
    AacSettings settings;
    settings.channels = channels;
    settings.bitRate = channels == 1 ? 96000 : 160000;
    return settings;
}

const PcmSettings& pcmSettings()
{
    static const PcmSettings settings;
    return settings;
}

QString x264Preset(int width, int height, int fps)
{
    const qint64 rate = qint64(width) * height * fps;
    // Both limits are inclusive: 1280 x 720 at 30 fps is still veryfast, and at 60 fps
    // (55,296,000) it is superfast.
    if (rate <= kVeryfastLimit)
        return QStringLiteral("veryfast");
    if (rate <= kSuperfastLimit)
        return QStringLiteral("superfast");
    return QStringLiteral("ultrafast");
}

} // namespace kivano::VideoEncoding
