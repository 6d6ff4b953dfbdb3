#pragma once

#include <QSizeF>
#include <optional>

// The exporter's decisions on plain numbers: the frame-rate class of a movie, whether a cut can
// copy the compressed samples as they are, and how a buffer of sound is cut to a range.
namespace kivano::ExportPlan {

// Recordings are made at 30 or 60 frames per second: 60 when the shortest frame lasts less than
// 1/45 s, 30 otherwise (also when the movie gives no usable frame duration).
int recordingFPS(std::optional<double> shortestFrameSeconds);

// The frame on screen at the start of a range.
struct StartFrame {
    double time = 0;
    bool isKeyFrame = false;
};

// Samples are copied only when that gives exactly what was asked for: the size unchanged, the
// sound kept or absent anyway, and a key frame less than half a frame before the range start.
bool passesThrough(QSizeF output, QSizeF natural, bool includesAudio, bool hasAudio,
                   const std::optional<StartFrame>& start, double rangeStart, int fps);

// What to do with one buffer of `samples` sound samples at `rate` starting at `time` seconds,
// for a range from `rangeStart` to `rangeEnd`.
struct SoundCut {
    enum class Kind { end, skip, keep };
    Kind kind = Kind::skip;
    int from = 0;      // the samples kept: [from, to)
    int to = 0;
    double time = 0;   // where the kept samples start in the result, seconds
};
SoundCut cutSound(double time, int samples, int rate, double rangeStart, double rangeEnd);

} // namespace kivano::ExportPlan
