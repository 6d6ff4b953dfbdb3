/*
 * Stateless calculations: the caller passes in what it measured about a movie or a sound buffer
 * and acts on the answer.
 */
#include "core/recording/ExportPlan.h"

#include <algorithm>
#include <cmath>

namespace kivano::ExportPlan {

namespace {

constexpr double kFastRateThreshold = 45;

} // namespace

int recordingFPS(std::optional<double> shortestFrameSeconds)
{
    // A shortest frame of 0.0167 s gives about 60 and passes, while 0.0333 s gives 30 and does
    // not.
    if (shortestFrameSeconds && std::isfinite(*shortestFrameSeconds) && *shortestFrameSeconds > 0
        && 1.0 / *shortestFrameSeconds > kFastRateThreshold)
        return 60;
    return 30;
}

bool passesThrough(QSizeF output, QSizeF natural, bool includesAudio, bool hasAudio,
                   const std::optional<StartFrame>& start, double rangeStart, int fps)
{
    return output == natural && (includesAudio || !hasAudio) && start && start->isKeyFrame
        && rangeStart - start->time < 0.5 / std::max(1, fps);
}

SoundCut cutSound(double time, int samples, int rate, double rangeStart, double rangeEnd)
{
    SoundCut cut;
    // Both cut points are sample offsets from the buffer's start, negative when they lie before
    // it. A buffer at 1.0 s and 48000 Hz with a range start of 1.01 s skips 480 samples.
    const double skip = std::round((rangeStart - time) * rate);
    const double end = std::round((rangeEnd - time) * rate);
    // The range ends before this buffer's first sample, which differs from a buffer that merely
    // lies before the range and keeps the default kind.
    if (end < 1) {
        cut.kind = SoundCut::Kind::end;
        return cut;
    }
    const double upper = std::min<double>(samples, end);
    if (skip >= upper)
        return cut;
    cut.kind = SoundCut::Kind::keep;
    cut.from = int(std::max(0.0, skip));
    cut.to = int(upper);
    cut.time = time + double(cut.from) / rate - rangeStart;
    return cut;
}

} // namespace kivano::ExportPlan
