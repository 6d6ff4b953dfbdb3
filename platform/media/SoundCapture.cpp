#include "platform/media/SoundCapture.h"

#include "core/recording/VideoEncoding.h"
#include "platform/media/ScreenStream.h"

#include <QByteArray>
#include <pulse/pulseaudio.h>
#include <cstdlib>
#include <optional>

namespace kivano {

namespace {

constexpr int kRate = VideoEncoding::kAudioSampleRate;
constexpr qint64 kSecond = 1'000'000'000;
constexpr pa_usec_t kFragment = 20'000; // microseconds
constexpr qint64 kDrift = 40'000'000;   // map the stream's clock again beyond this

} // namespace

struct SoundCapture::Private {
    Source source;
    Handler handler;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    int channels = 2;
    QByteArray device;
    bool hasSource = false;
    // The monotonic time of the stream's first sample: the stream's own clock, mapped once.
    qint64 origin = -1;
    // The stream position of the next sample to read, in frames, holes included.
    qint64 position = 0;

    ~Private() { close(); }
    bool connect(QString* error);
    bool findSource();
    bool openStream(QString* error);
    void read();
    std::optional<qint64> timeOfPosition();
    void close();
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

bool SoundCapture::Private::connect(QString* error)
{
    loop = pa_threaded_mainloop_new();
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Kivano");
    pa_context_set_state_callback(
        context, [](pa_context*, void* l) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(l), 0); },
        loop);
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
    const int flags = PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING;
    const bool ok = stream && pa_stream_connect_record(stream, device.constData(), &attributes, pa_stream_flags_t(flags)) >= 0;
    if (!ok)
        *error = QString::fromUtf8(pa_strerror(pa_context_errno(context)));
    pa_threaded_mainloop_unlock(loop);
    return ok;
}

// On the loop's thread: the monotonic time of the sample at `position`. The stream's time is
// the position of the sample being heard now (for a monitor, leaving the sink), so the data
// still waiting to be read does not count. The mapping is made once and moved only when the
// sound device's clock has drifted from the monotonic one; none until the server has told the
// stream's timing.
std::optional<qint64> SoundCapture::Private::timeOfPosition()
{
    pa_usec_t heard = 0;
    if (pa_stream_get_time(stream, &heard) < 0)
        return origin < 0 ? std::nullopt : std::optional(origin + position * kSecond / kRate);
    const qint64 measured = ScreenStream::now() - qint64(heard) * 1000;
    if (origin < 0 || std::llabs(measured - origin) > kDrift)
        origin = measured;
    return origin + position * kSecond / kRate;
}

// On the loop's thread.
void SoundCapture::Private::read()
{
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0 && pa_stream_peek(stream, &data, &bytes) >= 0 && bytes > 0) {
        const qint64 frames = qint64(bytes / (sizeof(float) * size_t(channels)));
        const std::optional<qint64> time = timeOfPosition();
        if (data && frames > 0 && handler && time)
            handler(static_cast<const float*>(data), int(frames), *time);
        position += frames;
        pa_stream_drop(stream);
    }
}

void SoundCapture::Private::close()
{
    if (!loop)
        return;
    pa_threaded_mainloop_stop(loop);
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

bool SoundCapture::start(Handler handler, QString* error)
{
    d->handler = std::move(handler);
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
