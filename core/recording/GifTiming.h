#pragma once

#include <QList>
#include <cstdint>
#include <optional>

// The timing of the GIFs the program writes: which movie times become frames, how long each
// frame shows, and the size estimate of a GIF from a few sampled frames.
namespace kivano::GifTiming {

// The largest delay one frame can carry: its field counts centiseconds in 16 bits.
inline constexpr int kLargestFieldDelay = 65535;
// Viewers show shorter delays as a default pause, so no frame is shorter than this.
inline constexpr int kShortestDelay = 2;

// Frames sampled from `duration` seconds at `fps`: the duration times the rate rounded up, at
// least one. Frame i is taken at i / fps.
int frameCount(double duration, int fps);

// The delay of a frame shown from `start` to `end` seconds, in centiseconds. Each end is
// rounded to a centisecond by itself, so the delays of a run of frames add up to its length
// without drift; a frame never lasts less than two centiseconds.
int delayCentiseconds(double start, double end);

// One delay as it is stored: in pieces no longer than the field allows, each at least two
// centiseconds, adding up to the delay exactly. The first piece goes to the frame itself, the
// others to frames that change nothing.
QList<int> fieldDelays(int centiseconds);

// The size estimate: `frames` GIF frames, sampled in at most four pairs spread evenly over them.
struct EstimatePlan {
    int frames = 1;                     // t
    QList<std::pair<int, int>> pairs;   // frame indices: one frame and the one after it
};
EstimatePlan estimatePlan(double duration, int fps);
// From a GIF of `bytes` holding `encoded` sampled frames, of which `changed` were followed by a
// different frame: the average frame times the frame count, times the share that changes.
std::optional<std::int64_t> estimateBytes(std::int64_t bytes, int encoded, int frames, int changed);

} // namespace kivano::GifTiming
