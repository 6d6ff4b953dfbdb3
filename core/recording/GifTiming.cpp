/*
 * Stateless arithmetic that turns durations into frame counts and delays, and samples into a size
 * estimate; the estimate plan uses the same frame count as a full export would get from these
 * inputs.
 */
#include "core/recording/GifTiming.h"

#include <algorithm>
#include <cmath>

namespace kivano::GifTiming {

namespace {

constexpr int kEstimatePairs = 4;

} // namespace

int frameCount(double duration, int fps)
{
    const double frames = std::ceil(duration * std::max(1, fps));
    // A NaN fails both comparisons and gives 1, and the upper bound keeps the conversion within
    // int.
    return frames >= 1 && frames < 1e9 ? int(frames) : 1;
}

int delayCentiseconds(double start, double end)
{
    // At 30 fps the first three frames get 3, 4 and 3 centiseconds, which add up to the full 10.
    const double centiseconds = std::round(end * 100) - std::round(start * 100);
    return int(std::clamp(centiseconds, double(kShortestDelay), 1e9));
}

QList<int> fieldDelays(int centiseconds)
{
    QList<int> pieces;
    int left = std::max(kShortestDelay, centiseconds);
    while (left > kLargestFieldDelay) {
        // The last piece must keep its two centiseconds too.
        const int piece = std::min(kLargestFieldDelay, left - kShortestDelay);
        pieces.append(piece);
        left -= piece;
    }
    pieces.append(left);
    return pieces;
}

EstimatePlan estimatePlan(double duration, int fps)
{
    EstimatePlan plan;
    plan.frames = frameCount(duration, fps);
    const int pairs = std::min(plan.frames, kEstimatePairs);
    for (int i = 0; i < pairs; ++i) {
        // Ten frames give first frames 0, 2, 5 and 7. A movie of one frame pairs frame 0 with
        // itself.
        const int first = int(qint64(plan.frames) * i / pairs);
        plan.pairs.append({first, std::min(first + 1, plan.frames - 1)});
    }
    return plan;
}

std::optional<std::int64_t> estimateBytes(std::int64_t bytes, int encoded, int frames, int changed)
{
    if (encoded <= 0)
        return std::nullopt;
    double estimate = double(bytes) / encoded * frames;
    // With 8000 bytes for 8 samples, 100 frames and 4 changed, 100000 is halved to 50000. At least
    // one change is assumed, so a still movie does not come out as zero.
    if (frames >= 2)
        estimate *= double(std::max(changed, 1)) / encoded;
    return std::int64_t(estimate);
}

} // namespace kivano::GifTiming
