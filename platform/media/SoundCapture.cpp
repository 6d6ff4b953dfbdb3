#include "platform/media/SoundCapture.h"

#include "core/recording/SampleClock.h"
#include "core/recording/VideoEncoding.h"
#include "platform/media/ScreenStream.h"

#include <QByteArray>
#include <pulse/pulseaudio.h>
#include <optional>
#include <vector>

namespace kivano {

namespace {

constexpr int kRate = VideoEncoding::kAudioSampleRate;
constexpr pa_usec_t kFragment = 20'000; // microseconds
// Sound held while the server's timing is not yet to be trusted; past this much the stream is
// mapped by when its samples arrive.
constexpr qint64 kMostHeld = 5 * kRate;

} // namespace

struct SoundCapture::Private {
    Source source;
    Handler handler;
    Lost lost;
    // Set under the lock once the stream is connected, cleared before our own disconnect.
    bool streaming = false;
    bool toldLost = false;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    int channels = 2;
    QByteArray device;
    bool hasSource = false;
    // The monotonic times of the stream's samples.
    SampleClock clock{kRate};
    // The stream position of the next sample to read, in frames, holes included.
    qint64 position = 0;
    // Sound read before the stream was mapped, from `heldFrom` on.
    std::vector<float> held;
    qint64 heldFrom = 0;
    bool askedTiming = false;

    ~Private() { close(); }
    bool connect(QString* error);
    bool findSource();
    bool openStream(QString* error);
    void read();
    std::optional<qint64> measuredTime() const;
    bool timingIsTrusted() const;
    void mapClock();
    void hold(const float* samples, qint64 frames);
    void deliver(const float* samples, qint64 frames);
    void close();
    void noteGone(bool gone);
    // Runs an operation to completion under the loop's lock.
    void wait(pa_operation* operation);
};

void SoundCapture::Private::wait(pa_operation* operation)
{
    if (!operation)
        return;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop);
    pa_operation_unref(operation);
}

// On the loop's thread: a connection or stream that ended while recording is told once. The
// sound is not picked up again: its track ends here and the movie goes on without it.
void SoundCapture::Private::noteGone(bool gone)
{
    if (!gone || !streaming || toldLost)
        return;
    toldLost = true;
    if (lost)
        lost(QString::fromUtf8(pa_strerror(pa_context_errno(context))));
}

bool SoundCapture::Private::connect(QString* error)
{
    loop = pa_threaded_mainloop_new();
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Kivano");
    pa_context_set_state_callback(
        context,
        [](pa_context* c, void* self) {
            auto* d = static_cast<Private*>(self);
            d->noteGone(!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)));
            pa_threaded_mainloop_signal(d->loop, 0);
        },
        this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 || pa_threaded_mainloop_start(loop) < 0) {
        *error = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
        return false;
    }
    pa_threaded_mainloop_lock(loop);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            *error = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
            pa_threaded_mainloop_unlock(loop);
            return false;
        }
        pa_threaded_mainloop_wait(loop);
    }
    const bool found = findSource();
    pa_threaded_mainloop_unlock(loop);
    if (!found)
        *error = QStringLiteral("no microphone");
    return found;
}

// Under the lock: the device to record and its channel count.
bool SoundCapture::Private::findSource()
{
    if (source == Source::systemAudio) {
        device = "@DEFAULT_MONITOR@";
        channels = 2;
        return true;
    }
    QByteArray name;
    auto serverInfo = [](pa_context*, const pa_server_info* info, void* self) {
        auto* d = static_cast<Private*>(self);
        d->device = info && info->default_source_name ? QByteArray(info->default_source_name) : QByteArray();
        pa_threaded_mainloop_signal(d->loop, 0);
    };
    wait(pa_context_get_server_info(context, serverInfo, this));
    if (device.isEmpty())
        return false;
    auto sourceInfo = [](pa_context*, const pa_source_info* info, int eol, void* self) {
        auto* d = static_cast<Private*>(self);
        if (!eol && info && info->monitor_of_sink == PA_INVALID_INDEX) {
            d->hasSource = true;
            d->channels = info->sample_spec.channels < 2 ? 1 : 2;
        }
        pa_threaded_mainloop_signal(d->loop, 0);
    };
    wait(pa_context_get_source_info_by_name(context, device.constData(), sourceInfo, this));
    return hasSource;
}

bool SoundCapture::Private::openStream(QString* error)
{
    pa_threaded_mainloop_lock(loop);
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(kRate), uint8_t(channels)};
    stream = pa_stream_new(context, source == Source::microphone ? "Microphone" : "System audio", &spec, nullptr);
    pa_stream_set_read_callback(
        stream, [](pa_stream*, size_t, void* self) { static_cast<Private*>(self)->read(); }, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    attributes.fragsize = uint32_t(pa_usec_to_bytes(kFragment, &spec));
    // The stream's time may go back: a report that proves early is not held on to.
    const int flags = PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING
        | PA_STREAM_NOT_MONOTONIC;
    pa_stream_set_state_callback(
        stream,
        [](pa_stream* s, void* self) { static_cast<Private*>(self)->noteGone(!PA_STREAM_IS_GOOD(pa_stream_get_state(s))); },
        this);
    const bool ok = stream && pa_stream_connect_record(stream, device.constData(), &attributes, pa_stream_flags_t(flags)) >= 0;
    if (!ok)
        *error = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
    streaming = ok;
    pa_threaded_mainloop_unlock(loop);
    return ok;
}

// On the loop's thread: the monotonic time of the sample at `position` as the server reports it.
// The stream's time is the position of the sample being heard now (for a monitor, leaving the
// sink), so the data still waiting to be read does not count.
std::optional<qint64> SoundCapture::Private::measuredTime() const
{
    pa_usec_t heard = 0;
    if (pa_stream_get_time(stream, &heard) < 0)
        return std::nullopt;
    return ScreenStream::now() - qint64(heard) * 1000 + position * SampleClock::kSecond / kRate;
}

// A report taken before the stream's first sample was captured tells nothing of where that
// sample is: an idle sink sleeps through its long render-ahead while such a report has the stream
// running already, which put the first second of sound most of a second early.
bool SoundCapture::Private::timingIsTrusted() const
{
    const pa_timing_info* timing = pa_stream_get_timing_info(stream);
    return timing && !timing->write_index_corrupt && timing->write_index > 0;
}

// On the loop's thread, before a read: the stream is mapped once its timing can be trusted, and
// the sound held until then is placed before that by its sample count.
void SoundCapture::Private::mapClock()
{
    const std::optional<qint64> measured = timingIsTrusted() ? measuredTime() : std::nullopt;
    if (measured)
        clock.map(position, *measured);
    else if (position - heldFrom >= kMostHeld)
        clock.map(position, ScreenStream::now());
    if (!clock.isMapped()) {
        if (!askedTiming) {
            askedTiming = true;
            auto done = [](pa_stream*, int, void* self) { static_cast<Private*>(self)->askedTiming = false; };
            if (pa_operation* asked = pa_stream_update_timing_info(stream, done, this))
                pa_operation_unref(asked);
        }
        return;
    }
    std::vector<float> earlier = std::move(held);
    held.clear();
    if (!earlier.empty() && handler)
        handler(earlier.data(), int(earlier.size() / size_t(channels)), clock.timeOf(heldFrom));
}

void SoundCapture::Private::hold(const float* samples, qint64 frames)
{
    if (held.empty())
        heldFrom = position;
    if (samples)
        held.insert(held.end(), samples, samples + frames * channels);
    else
        held.insert(held.end(), size_t(frames * channels), 0.0f);
}

// On the loop's thread, once mapped: the samples read at `position`, kept continuous with those
// before them, with the frame the clock asks for repeated or dropped.
void SoundCapture::Private::deliver(const float* samples, qint64 frames)
{
    const qint64 time = clock.timeOf(position);
    const std::optional<qint64> measured = measuredTime();
    const int change = measured && frames > 1 ? clock.follow(position, *measured) : 0;
    std::vector<float> silence;
    if (!samples) {
        silence.assign(size_t(frames * channels), 0.0f);
        samples = silence.data();
    }
    if (!handler)
        return;
    if (change > 0) {
        std::vector<float> longer(samples, samples + channels);
        longer.insert(longer.end(), samples, samples + frames * channels);
        handler(longer.data(), int(frames + 1), time);
    } else if (change < 0) {
        handler(samples + channels, int(frames - 1), time);
    } else {
        handler(samples, int(frames), time);
    }
}

// On the loop's thread. A hole in the stream (no data) is read as silence.
void SoundCapture::Private::read()
{
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) >= 0 && bytes > 0) {
        const qint64 frames = qint64(bytes / (sizeof(float) * size_t(channels)));
        if (!clock.isMapped())
            mapClock();
        const auto* samples = static_cast<const float*>(data);
        if (frames > 0 && clock.isMapped())
            deliver(samples, frames);
        else if (frames > 0)
            hold(samples, frames);
        position += frames;
        pa_stream_drop(stream);
    }
}

void SoundCapture::Private::close()
{
    if (!loop)
        return;
    pa_threaded_mainloop_stop(loop);
    // Our own disconnect is no loss.
    streaming = false;
    if (stream) {
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
    }
    pa_threaded_mainloop_free(loop);
    loop = nullptr;
}

SoundCapture::SoundCapture(Source source)
    : d(std::make_unique<Private>())
{
    d->source = source;
}

SoundCapture::~SoundCapture() = default;

bool SoundCapture::microphoneAvailable()
{
    SoundCapture probe(Source::microphone);
    QString error;
    return probe.d->connect(&error);
}

bool SoundCapture::start(Handler handler, Lost lost, QString* error)
{
    d->handler = std::move(handler);
    d->lost = std::move(lost);
    return d->connect(error) && d->openStream(error);
}

int SoundCapture::channels() const
{
    return d->channels;
}

void SoundCapture::stop()
{
    d->close();
}

} // namespace kivano
