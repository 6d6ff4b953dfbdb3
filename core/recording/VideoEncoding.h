#pragma once

#include <QString>

namespace kivano {

// The one set of movie settings every writer and reader of the program shares, so a recording,
// a mixdown and a re-encoded export all produce the same kind of file.
namespace VideoEncoding {

inline constexpr int kAudioSampleRate = 48000;

// H.264 video: High profile with the level left to the encoder, no B-frames, BT.709 colour.
struct H264Settings {
    int width = 0;
    int height = 0;
    int fps = 30;
    qint64 averageBitRate = 0;   // bits per second
    int maxKeyFrameInterval = 0; // frames: a key frame at least every two seconds
    QString profile = QStringLiteral("high");
    bool allowFrameReordering = false;
    // Primaries, transfer function and matrix are all ITU-R BT.709.
    QString colorPrimaries = QStringLiteral("ITU_R_709_2");
    QString transferFunction = QStringLiteral("ITU_R_709_2");
    QString yCbCrMatrix = QStringLiteral("ITU_R_709_2");

    friend bool operator==(const H264Settings&, const H264Settings&) = default;
};

// AAC audio at 48 kHz.
struct AacSettings {
    int sampleRate = kAudioSampleRate;
    int channels = 2;
    int bitRate = 160000;

    friend bool operator==(const AacSettings&, const AacSettings&) = default;
};

// Audio as read for mixing: 48 kHz, stereo, 16-bit little-endian integers, interleaved.
struct PcmSettings {
    int sampleRate = kAudioSampleRate;
    int channels = 2;
    int bitDepth = 16;
    bool isFloat = false;
    bool isBigEndian = false;
    bool isNonInterleaved = false;
};

// 0.08 bits per pixel per frame, at least 2 Mbit/s and at most 40 Mbit/s.
qint64 averageBitRate(int width, int height, int fps);
H264Settings h264Settings(int width, int height, int fps);
// 96 kbit/s for one channel, 160 kbit/s for any other count.
AacSettings aacSettings(int channels);
const PcmSettings& pcmSettings();

// The x264 speed preset for a pixel rate: the slower presets only where two cores keep up.
QString x264Preset(int width, int height, int fps);

} // namespace VideoEncoding

} // namespace kivano
