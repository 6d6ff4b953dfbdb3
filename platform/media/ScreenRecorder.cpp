/*
 * Turns grabbed screen images and captured sound into one movie, passing each sample through two
 * serial queues. The stream's thread and the sound callbacks hand samples to `queue`, where the
 * timeline places them in the movie and images are converted; `encoder` then writes them. Two
 * atomic counters, raised at the grab and lowered as the work is done, tell the stream when to
 * skip a tick. stop() and cancel() end the sources first, then go through both queues in that same
 * order, behind the samples already waiting. Answers go to the main thread and are dropped once
 * the recorder is gone.
 */
#include "platform/media/ScreenRecorder.h"

#include "core/recording/SampleTimeline.h"
#include "core/foundation/ScreenCoordinates.h"
#include "core/recording/VideoEncoding.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/log/Log.h"
#include "platform/media/FragmentedMovie.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/PictureConverter.h"
#include "platform/media/ScreenStream.h"
#include "platform/media/SoundCapture.h"
#include "platform/screens/Screens.h"

#include <QCoreApplication>
#include <QFile>
#include <atomic>
#include <cmath>

namespace kivano {

namespace {

constexpr double kMaximumPixels = 9'437'184;
// Frames grabbed and not yet encoded; at a tick with this many the stream grabs none. On a busy
// machine the encoder's first frames take about ten ticks while its threads and buffers start:
// a third of a second at 60 fps lets it catch up with nothing dropped.
constexpr int kEncoderDepth = 20;
// Screen images not yet converted; at a tick with this many the stream grabs none either.
constexpr int kUnconvertedDepth = 8;
// Screen images the recorder holds at once: those not yet converted, and one on its way.
constexpr int kFramesHeld = kUnconvertedDepth + 1;

// Drops the fraction, then the lowest bit: 1079.6 gives 1078. Anything under 18 gives 16, so a
// tiny region still has a usable size. A 4:2:0 picture needs even sides, as each chroma sample
// covers 2 x 2 pixels.
int evenSide(double side)
{
    const int whole = int(side);
    return whole < 18 ? 16 : whole & ~1;
}

// Queued even when the caller is already on the main thread, so `f` runs later, from the event
// loop. What it captures may be gone by then, hence the weak pointers its callers pass.
template <typename F>
void onMainThread(F f)
{
    QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
}

} // namespace

struct ScreenRecorder::Private {
    ScreenRecorder* owner = nullptr;
    // Weak, as a shared pointer to itself would keep this object alive for good.
    std::weak_ptr<Private> self;
    ScreenRecorder::Options options;
    ScreenRecorder::Seams seams;
    QString monitorName;
    QRect region;
    QSize pixelSize;
    QString url;
    // Has no lock: once make() has set it up, it is read and changed only in blocks on `queue`.
    SampleTimeline timeline{30};
    std::unique_ptr<MovieWriter> writer; // used on the encoder queue only
    std::unique_ptr<PictureConverter> converter; // used on the queue only
    bool writeFailed = false;            // on the encoder queue
    std::atomic<bool> soundLost{false};
    // Raised on the stream's thread. Lowered on the encoder queue after the write, or on `queue`
    // when the frame gives no picture.
    std::atomic<int> pending{0};     // grabbed, not yet encoded
    std::atomic<int> unconverted{0}; // grabbed, not yet converted
    std::atomic<qint64> encoderDrops{0};
    std::atomic<qint64> failedPictures{0};
    qint64 picturesMade = 0; // on the queue
    SerialQueue encoder{QStringLiteral("kivano.recorder.encoder")};
    SerialQueue queue{QStringLiteral("kivano.recorder")};
    std::unique_ptr<ScreenStream> stream; // made on the queue, stopped from the GUI thread
    std::vector<std::unique_ptr<SoundCapture>> sounds; // by track

    ~Private() { stopStream(); }
    // Stopping the stream joins its thread, so no frame handler runs after this returns. For the
    // same reason it must not be called from that thread.
    void stopStream()
    {
        if (stream)
            stream->stop();
        for (const auto& sound : sounds)
            sound->stop();
    }
    void startSound(SoundCapture::Source source);
    void appendAudio(int track, std::vector<float> samples, int channels, qint64 time);
    std::optional<RecorderError> open();
    void appendVideo(const ScreenStream::Frame& frame);
    std::shared_ptr<AVFrame> picture(const QImage& image);
    void reportStop(const QString& reason) const;
    void checkWriter();
    std::optional<Result> keptFragments(qint64 frames, bool diskFull) const;
};

QSize ScreenRecorder::outputSize(const QSizeF& points, double scale)
{
    double width = points.width() * scale;
    double height = points.height() * scale;
    const double area = width * height;
    // 2560 x 1440 points at scale 2 make 14,745,600 pixels; the factor is then sqrt(0.64) = 0.8
    // and the result 4096 x 2304. Both sides take the same factor, which keeps the aspect up to
    // the rounding in evenSide().
    if (area > kMaximumPixels) {
        const double factor = std::sqrt(kMaximumPixels / area);
        width *= factor;
        height *= factor;
    }
    return QSize(evenSide(width), evenSide(height));
}

Expected<std::unique_ptr<ScreenRecorder>, ScreenRecorder::RecorderError>
ScreenRecorder::make(const Screen& screen, const QRectF& rect, const Options& options, const QString& outputURL,
                     Seams seams)
{
    if (screen.displayNumber == 0)
        return unexpected(RecorderError{RecorderError::Kind::displayNotFound, {}});
    // Affects the output size only: the region to grab, below, still uses the screen's own scale.
    const double scale = options.scaleToOneX ? 1.0 : screen.scale;
    std::unique_ptr<ScreenRecorder> recorder(new ScreenRecorder(outputSize(rect.size(), scale), outputURL));
    auto d = std::make_shared<Private>();
    d->owner = recorder.get();
    d->options = options;
    // Any rate other than 60 becomes 30, so 24 or 0 also records at 30.
    d->options.fps = options.fps == 60 ? 60 : 30;
    d->seams = seams;
    d->monitorName = screen.name;
    d->region = ScreenCoordinates::nativeRect(rect, screen.size().height(), screen.scale, screen.nativeGeometry.topLeft());
    d->pixelSize = recorder->pixelSize();
    d->url = outputURL;
    d->timeline = SampleTimeline(d->options.fps);
    d->self = d;
    recorder->d = std::move(d);
    return recorder;
}

ScreenRecorder::ScreenRecorder(QSize pixelSize, QString outputURL)
    : pixelSize_(pixelSize)
    , outputURL_(std::move(outputURL))
{
}

ScreenRecorder::~ScreenRecorder() = default;

// Runs on `queue`, so samples that arrive meanwhile wait behind it. Sounds start first because the
// movie needs one audio track for each source that did start, with its channel count; the stream
// starts last, when the writer and converter exist.
std::optional<ScreenRecorder::RecorderError> ScreenRecorder::Private::open()
{
    if (options.systemAudio)
        startSound(SoundCapture::Source::systemAudio);
    if (options.microphone)
        startSound(SoundCapture::Source::microphone);
    MovieWriter::Config config;
    config.path = url;
    config.video = VideoEncoding::h264Settings(pixelSize.width(), pixelSize.height(), options.fps);
    // The same order as the track numbers from startSound(): with both sources, system audio is 0
    // and the microphone 1; if system audio did not start, the microphone is 0.
    for (const auto& sound : sounds)
        config.audio.append(VideoEncoding::aacSettings(sound->channels()));
    config.byteLimit = seams.byteLimit;
    QString error;
    writer = MovieWriter::open(config, &error);
    if (!writer)
        return RecorderError{RecorderError::Kind::writer, error};
    stream = std::make_unique<ScreenStream>(ScreenStream::Options{monitorName, region, options.fps, options.showsCursor,
                                                                  bool(owner->onPress), kFramesHeld});
    ScreenStream::Handlers handlers;
    converter = std::make_unique<PictureConverter>(pixelSize);
    // Called on the stream's thread. The counters go up before the block is queued, so the next
    // tick's check already sees this frame.
    handlers.frame = [this](const ScreenStream::Frame& frame) {
        ++pending;
        ++unconverted;
        queue.async([this, frame] {
            appendVideo(frame);
            --unconverted;
        });
    };
    // A frame the encoder could not take is not grabbed at all: on a busy machine the grab's
    // time goes to the encoder instead.
    handlers.ready = [this] {
        // This check and the increments run on the same thread, so the counts cannot pass 20 and
        // 8. After a refusal the stream asks again at the next tick, even if the screen stays
        // still.
        if (pending.load() < kEncoderDepth && unconverted.load() < kUnconvertedDepth)
            return true;
        ++encoderDrops;
        return false;
    };
    handlers.stopped = [this](const QString& reason) {
        qCCritical(Log::capture()).noquote() << "recording stream stopped:" << reason;
        reportStop(reason);
    };
    // The press and paint callbacks are copied here, so they must be set before start();
    // onUnexpectedStop is looked up only when it is called.
    handlers.pressed = owner->onPress;
    handlers.paint = owner->paint;
    if (!stream->start(handlers, &error))
        return RecorderError{RecorderError::Kind::displayNotFound, error};
    return std::nullopt;
}

void ScreenRecorder::Private::reportStop(const QString& reason) const
{
    // Only reports: sound capture, and after a failed write the stream too, run on until stop() or
    // cancel() is called.
    onMainThread([self = self, reason] {
        const std::shared_ptr<Private> d = self.lock();
        if (d && d->owner->onUnexpectedStop)
            d->owner->onUnexpectedStop(reason);
    });
}

// The first write that fails stops the recording as a stream the system stopped does: the
// movie keeps what its fragments already hold.
void ScreenRecorder::Private::checkWriter()
{
    // Runs after each write on the encoder queue; the flag limits the report to the first failure.
    if (writeFailed || !writer->hasFailed())
        return;
    writeFailed = true;
    qCCritical(Log::capture()).noquote() << "recording write failed:" << writer->error();
    reportStop(writer->error());
}

// A source that cannot start (no sound server, no microphone) leaves its track out, silently.
void ScreenRecorder::Private::startSound(SoundCapture::Source source)
{
    auto sound = std::make_unique<SoundCapture>(source);
    // The number this source gets if it starts. A source that fails is not added, so the next one
    // takes the same number.
    const int track = int(sounds.size());
    const char* name = source == SoundCapture::Source::microphone ? "microphone" : "system audio";
    QString error;
    const bool started = sound->start(
        [this, track, capture = sound.get()](const float* samples, int frames, qint64 time) {
            const int channels = capture->channels();
            // The block runs after this callback has returned, so it needs its own copy: 480
            // frames of 2 channels are 960 floats.
            std::vector<float> copy(samples, samples + size_t(frames) * size_t(channels));
            queue.async([this, track, copy = std::move(copy), channels, time]() mutable {
                appendAudio(track, std::move(copy), channels, time);
            });
        },
        // Not picked up again: the track ends here and the movie goes on without that sound.
        [this, name](const QString& reason) {
            qCWarning(Log::capture()).noquote()
                << QStringLiteral("recording lost its %1, going on without it:").arg(QLatin1String(name)) << reason;
            soundLost = true;
        },
        &error);
    if (started)
        sounds.push_back(std::move(sound));
    else
        qCInfo(Log::capture()).noquote() << QStringLiteral("recording without %1:").arg(QLatin1String(name)) << error;
}

void ScreenRecorder::Private::appendAudio(int track, std::vector<float> samples, int channels, qint64 time)
{
    const int frames = int(samples.size() / size_t(channels));
    const std::optional<SampleTimeline::AudioPlacement> place =
        timeline.placeAudio(track, time, frames, VideoEncoding::kAudioSampleRate);
    if (!place)
        return;
    // Silence goes in first, to fill the gap before this block. Skipped frames are counted across
    // channels: skipping 100 of 480 stereo frames starts 200 floats in and writes 380 frames.
    encoder.async([this, track, samples = std::move(samples), channels, frames, place = *place] {
        if (place.silenceFrames > 0)
            writer->writeSilence(track, place.silenceFrames);
        writer->writeAudio(track, samples.data() + size_t(place.skipFrames) * size_t(channels), frames - place.skipFrames);
        checkWriter();
    });
}

// Converted here, while the grabbed image is fresh in the caches, and alongside the encoding of
// the frame before; the screen image goes back to the grabber at once.
void ScreenRecorder::Private::appendVideo(const ScreenStream::Frame& frame)
{
    // Without a time the frame has no place in the movie and is dropped without counting as a
    // failed picture.
    const std::optional<qint64> time = timeline.videoTime(frame.time);
    std::shared_ptr<AVFrame> picture = time ? this->picture(frame.image) : nullptr;
    if (!picture) {
        if (time)
            ++failedPictures;
        // Each path must give the slot back; otherwise 20 lost frames would stop the grabbing for
        // good.
        --pending;
        return;
    }
    // Told only of frames that have a picture, and here rather than after the encoding, because
    // the timeline belongs to this queue.
    timeline.videoWritten(*time);
    encoder.async([this, picture = std::move(picture), t = *time] {
        if (seams.beforeEncoding)
            seams.beforeEncoding();
        writer->writeVideo(picture.get(), t);
        checkWriter();
        --pending;
    });
}

std::shared_ptr<AVFrame> ScreenRecorder::Private::picture(const QImage& image)
{
    // With a limit of 5, five images reach the converter and the sixth gives none. Images whose
    // conversion fails count too.
    if (seams.pictureLimit && picturesMade >= *seams.pictureLimit)
        return nullptr;
    ++picturesMade;
    return converter->convert(image);
}

ScreenRecorder::Drops ScreenRecorder::drops() const
{
    Drops drops;
    if (d->stream) {
        const ScreenStream::Stats stats = d->stream->stats();
        drops = {stats.ticks, stats.frames, stats.lateTicks, stats.failedGrabs, 0};
    }
    drops.encoderBusy = d->encoderDrops.load();
    drops.failedPictures = d->failedPictures.load();
    return drops;
}

void ScreenRecorder::start(std::function<void(std::optional<RecorderError>)> done)
{
    Private* p = d.get();
    std::weak_ptr<Private> self = d;
    // `self` is tested on the main thread, just before the call, so `done` is not called for a
    // recorder that no longer exists.
    p->queue.async([p, self, done = std::move(done)] {
        const std::optional<RecorderError> error = p->open();
        onMainThread([self, done, error] {
            if (!self.expired())
                done(error);
        });
    });
}

void ScreenRecorder::pause()
{
    // Taken before waiting for the queue, so that a conversion in progress does not move the
    // moment of the pause.
    const qint64 now = ScreenStream::now();
    d->queue.sync([this, now] { d->timeline.pause(now); });
}

void ScreenRecorder::resume()
{
    const qint64 now = ScreenStream::now();
    d->queue.sync([this, now] { d->timeline.resume(now); });
    // A still screen could otherwise go up to half a second without a frame. Asked for after the
    // timeline has resumed.
    if (d->stream)
        d->stream->requestFrame();
}

void ScreenRecorder::stop(std::function<void(std::optional<Result>)> done)
{
    const qint64 end = ScreenStream::now();
    Private* p = d.get();
    std::weak_ptr<Private> self = d;
    // Waits behind an open() still running, so the stream and sounds it makes are there to be
    // stopped.
    p->queue.sync([p] { p->stopStream(); });
    // Queued behind the last samples, so the duration and frame count include them; the encoder
    // block inside then comes after their writes.
    p->queue.async([p, self, end, done = std::move(done)] {
        const std::optional<qint64> duration = p->timeline.duration(end);
        const qint64 frames = p->timeline.frameCount();
        p->encoder.async([p, self, duration, frames, done] {
            std::optional<Result> result;
            if (p->writer && duration && p->writer->finish(*duration))
                result = Result{p->url, double(*duration) / SampleTimeline::kSecond, p->pixelSize, frames,
                                int(p->sounds.size())};
            else if (p->writer && duration)
                qCCritical(Log::capture()).noquote() << "recording finish failed:" << p->writer->error();
            // The writer answers these before it is released, and it is released before
            // keptFragments() works on the same file.
            const bool written = p->writer && duration;
            const bool diskFull = p->writer && p->writer->ranOutOfRoom();
            p->writer.reset();
            if (!result && written)
                result = p->keptFragments(frames, diskFull);
            if (result)
                result->soundLost = p->soundLost;
            else
                QFile::remove(p->url);
            onMainThread([self, done, result] {
                if (!self.expired())
                    done(result);
            });
        });
    });
}

// What a movie whose writing failed holds up to its last whole fragment; none without one.
std::optional<ScreenRecorder::Result> ScreenRecorder::Private::keptFragments(qint64 frames, bool diskFull) const
{
    const std::optional<double> kept = FragmentedMovie::keepWholeFragments(url);
    if (!kept)
        return std::nullopt;
    qCInfo(Log::capture()).noquote() << QStringLiteral("recording kept up to its last whole fragment: %1s").arg(*kept, 0, 'f', 3);
    // Only the duration comes from the kept file; `frames` is still the timeline's count and can
    // exceed what the fragments hold.
    return Result{url, *kept, pixelSize, frames, int(sounds.size()), diskFull};
}

void ScreenRecorder::cancel(std::function<void()> done)
{
    Private* p = d.get();
    std::weak_ptr<Private> self = d;
    p->queue.sync([p] { p->stopStream(); });
    p->queue.async([p, self, done = std::move(done)] {
        // The writer is released here, behind the writes already queued, because those blocks use
        // it without a null check.
        p->encoder.async([p, self, done] {
            p->writer.reset();
            QFile::remove(p->url);
            onMainThread([self, done] {
                if (!self.expired())
                    done();
            });
        });
    });
}

} // namespace kivano
