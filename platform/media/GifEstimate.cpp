/*
 * Encodes a few sampled frames into memory and extrapolates the whole GIF's size from them. The
 * plan gives pairs of frame numbers: the first of a pair is encoded, the second only compared with
 * it to see whether the picture changes. Encoded size, samples added, planned frames and changed
 * pairs then feed the estimate.
 */
#include "platform/media/GifEstimate.h"

#include "core/recording/GifTiming.h"
#include "platform/media/FrameSampler.h"
#include "platform/media/GifWriter.h"

#include <QByteArray>

namespace kivano::GifEstimate {

std::optional<std::int64_t> bytes(const QString& movie, double start, double duration, int fps, int maxWidth,
                                  const std::atomic<bool>* cancelled)
{
    if (!(duration > 0) || fps < 1)
        return std::nullopt;
    std::unique_ptr<FrameSampler> sampler = FrameSampler::open(movie, maxWidth);
    if (!sampler)
        return std::nullopt;
    const GifTiming::EstimatePlan plan = GifTiming::estimatePlan(duration, fps);
    QByteArray gif;
    std::unique_ptr<GifWriter> writer = GifWriter::open(
        sampler->frameSize(),
        [&gif](const char* data, int size) {
            gif.append(data, size);
            return true;
        },
        {false, false});
    if (!writer)
        return std::nullopt;
    int changed = 0;
    for (const auto& [first, second] : plan.pairs) {
        if (cancelled && cancelled->load())
            return std::nullopt;
        const double at = start + double(first) / fps;
        // Past the end the sampler would keep returning the last frame, which would distort the
        // sample.
        if (at >= sampler->duration())
            continue;
        const std::optional<QImage> image = sampler->frameAt(at);
        const std::optional<QImage> after = sampler->frameAt(start + double(second) / fps);
        if (!image)
            continue;
        if (!writer->addFrame(*image, 0))
            return std::nullopt;
        // A missing second frame counts as a change.
        if (!after || *after != *image)
            ++changed;
    }
    // The writer queues frames, so `gif` has its full size only after `finish`.
    if (writer->framesAdded() == 0 || !writer->finish())
        return std::nullopt;
    return GifTiming::estimateBytes(gif.size(), writer->framesAdded(), plan.frames, changed);
}

} // namespace kivano::GifEstimate
