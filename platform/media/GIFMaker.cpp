/*
 * Samples a stretch of a movie at even intervals and writes each run of equal pictures as one GIF
 * frame. Pictures go from the sampler through a pending slot to the GIF writer, whose bytes stream
 * into an atomic file. A picture's delay is known only when a different one arrives, so one is
 * held back until then. The writer must finish before the file is committed.
 */
#include "platform/media/GIFMaker.h"

#include "core/recording/GifTiming.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/SafeFile.h"
#include "platform/media/FrameSampler.h"
#include "platform/media/GifWriter.h"
#include "platform/media/MovieReader.h"

#include <algorithm>

namespace kivano::GIFMaker {

namespace {

using Kind = MovieReader::Track::Kind;

// The frame waiting for the time it lasts: it shows until a different frame comes.
struct Pending {
    QImage image;
    double start = 0;
};

} // namespace

Expected<QSize, GIFError> make(const Request& request)
{
    const std::optional<MovieReader::Info> info = MovieReader::probe(request.from);
    if (!info)
        return unexpected(GIFError::unreadable);
    const double start = request.range ? std::max(0.0, request.range->start) : 0;
    // Clips the stretch to the movie: in a 10 s movie, start 8 with duration 5 ends at 10, and
    // start -1 with duration 3 runs from 0 to 2.
    const double end = request.range ? std::min(info->duration, request.range->start + request.range->duration)
                                     : info->duration;
    const double length = end - start;
    // Written as a negation so that a NaN length is refused too.
    if (!(length > 0))
        return unexpected(GIFError::empty);
    std::unique_ptr<FrameSampler> sampler =
        info->count(Kind::video) > 0 ? FrameSampler::open(request.from, request.maxWidth) : nullptr;
    if (!sampler)
        return unexpected(GIFError::cannotWrite);

    AtomicFile file(request.to, SafeFile::kPrivateFile);
    std::unique_ptr<GifWriter> writer =
        file.open() ? GifWriter::open(sampler->frameSize(), [&file](const char* data, int size) {
            return file.write(QByteArrayView(data, size));
        }, {})
                    : nullptr;
    if (!writer)
        return unexpected(GIFError::cannotWrite);

    const int fps = std::max(1, request.fps);
    const int frames = GifTiming::frameCount(length, fps);
    std::optional<Pending> pending;
    bool writing = true;
    auto flush = [&](double until) {
        if (pending)
            writing = writer->addFrame(pending->image, GifTiming::delayCentiseconds(pending->start, until)) && writing;
    };
    for (int i = 0; i < frames && writing; ++i) {
        if (request.cancelled && request.cancelled->load())
            return unexpected(GIFError::cancelled);
        const double t = double(i) / fps;
        const std::optional<QImage> image = sampler->frameAt(start + t);
        // Reported before the merge check below, so merged pictures also count as progress.
        if (request.progress)
            request.progress(double(i + 1) / frames);
        if (!image || image->isNull() || (pending && *image == pending->image))
            continue;
        // Times here count from the stretch's start. At 10 fps, equal pictures at 0, 0.1 and 0.2
        // followed by a new one at 0.3 become one frame lasting from 0 to 0.3.
        flush(t);
        pending = Pending{*image, t};
    }
    // The last picture has no successor, so it lasts to the end of the stretch.
    flush(length);
    if (!writing || !pending || !writer->finish() || !file.commit(AtomicFile::Placement::replace))
        return unexpected(GIFError::cannotWrite);
    return sampler->frameSize();
}

} // namespace kivano::GIFMaker
