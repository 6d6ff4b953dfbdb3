/*
 * Decodes a movie's video stream forward while holding two neighbouring frames, so that the
 * current one answers a time once the next one starts later. Opening sets up the decoder and the
 * output size; each request then either steps forward or seeks and decodes afresh before the held
 * frame is converted. The demuxer position, both frames and the last time asked are shared between
 * calls, so each request depends on the one before it.
 */
#include "platform/media/FrameSampler.h"

#include "platform/media/MediaFile.h"

#include <QFile>
#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace kivano {

namespace {

// Absorbs rounding when a requested time, such as i / fps, should equal a frame's own time;
// without it the frame before could be returned.
constexpr double kTimeSlack = 1e-6;
// Farther ahead than this, seeking beats decoding every frame on the way (key frames come at
// least every two seconds in the program's movies).
constexpr double kSeekAhead = 3;
constexpr int kTallestRatio = 8;

QSize fitted(QSize source, int maxWidth)
{
    // With `maxWidth` 640, a 3840 × 2160 source gets the factor min(640 / 3840, 5120 / 2160) = 1/6
    // and becomes 640 × 360. A 1000 × 20000 source is bound by its height instead: min(0.64,
    // 0.256) gives 256 × 5120.
    if (maxWidth <= 0 || (source.width() <= maxWidth && source.height() <= kTallestRatio * maxWidth))
        return source;
    const double factor = std::min(double(maxWidth) / source.width(), double(kTallestRatio) * maxWidth / source.height());
    return {std::max(1, int(std::lround(source.width() * factor))), std::max(1, int(std::lround(source.height() * factor)))};
}

} // namespace

struct FrameSampler::Decoding {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* current = av_frame_alloc(); // the frame on screen at the last time asked
    AVFrame* next = av_frame_alloc();    // the one after it, decoded ahead
    bool hasCurrent = false;
    bool hasNext = false;
    bool drained = false;

    // The free functions accept null, so a half-built object from a failed `open` is released here
    // too.
    ~Decoding()
    {
        sws_freeContext(scaler);
        av_frame_free(&next);
        av_frame_free(&current);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    double seconds(const AVFrame* frame) const
    {
        // A stream's timestamps need not begin at 0. With a time base of 1/90000 and a start of
        // 3000, a timestamp of 93000 is 1 second. A frame without a timestamp counts as being at
        // the start.
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        const int64_t pts = frame->best_effort_timestamp == AV_NOPTS_VALUE ? start : frame->best_effort_timestamp;
        return (pts - start) * av_q2d(stream->time_base);
    }

    // Decodes the next frame into `into`; false at the end.
    bool decode(AVFrame* into)
    {
        for (;;) {
            const int received = avcodec_receive_frame(codec, into);
            if (received == 0)
                return true;
            // EAGAIN asks for more packets; after draining has begun there are none to give, and
            // any other error or the end of the stream stops decoding.
            if (received != AVERROR(EAGAIN) || drained)
                return false;
            if (av_read_frame(format, packet) < 0) {
                // The null packet starts draining: the decoder still holds delayed frames, which
                // the next rounds of the loop collect.
                avcodec_send_packet(codec, nullptr);
                drained = true;
                continue;
            }
            if (packet->stream_index == stream->index)
                avcodec_send_packet(codec, packet);
            av_packet_unref(packet);
        }
    }
};

std::unique_ptr<FrameSampler> FrameSampler::open(const QString& path, int maxWidth)
{
    auto d = std::make_unique<Decoding>();
    if (avformat_open_input(&d->format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0
        || avformat_find_stream_info(d->format, nullptr) < 0)
        return nullptr;
    const int index = av_find_best_stream(d->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return nullptr;
    d->stream = d->format->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(d->stream->codecpar->codec_id);
    d->codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    if (!d->codec || avcodec_parameters_to_context(d->codec, d->stream->codecpar) < 0)
        return nullptr;
    d->codec->thread_count = 2;
    if (avcodec_open2(d->codec, decoder, nullptr) < 0 || d->codec->width <= 0 || d->codec->height <= 0)
        return nullptr;
    auto sampler = std::unique_ptr<FrameSampler>(new FrameSampler(std::move(d)));
    sampler->frameSize_ = fitted(sampler->sourceSize_, maxWidth);
    return sampler;
}

FrameSampler::FrameSampler(std::unique_ptr<Decoding> decoding)
    : d(std::move(decoding))
{
    // An unknown container duration is negative in FFmpeg and becomes 0 here.
    duration_ = d->format->duration > 0 ? d->format->duration / double(AV_TIME_BASE) : 0;
    sourceSize_ = QSize(d->codec->width, d->codec->height);
}

FrameSampler::~FrameSampler() = default;

bool FrameSampler::restart(double seconds)
{
    const int64_t start = d->stream->start_time == AV_NOPTS_VALUE ? 0 : d->stream->start_time;
    const auto target = int64_t(std::max(0.0, seconds) / av_q2d(d->stream->time_base)) + start;
    // The backward flag aims for a key frame at or before the target, since decoding cannot start
    // between key frames; `frameAt` steps over the frames in between. If that seek fails, the
    // stream's start is tried.
    if (av_seek_frame(d->format, d->stream->index, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(d->format, d->stream->index, start, AVSEEK_FLAG_BACKWARD);
    // Drops frames buffered from the old position and lets a drained decoder accept packets again,
    // so `drained` is reset with it.
    avcodec_flush_buffers(d->codec);
    d->drained = false;
    d->hasCurrent = d->decode(d->current);
    d->hasNext = d->hasCurrent && d->decode(d->next);
    return d->hasCurrent;
}

bool FrameSampler::advance()
{
    // Swapping pointers promotes the frame decoded ahead without copying its pixels. When nothing
    // follows, `hasNext` turns false and the last frame stays current, so later times keep showing
    // it.
    std::swap(d->current, d->next);
    av_frame_unref(d->next);
    d->hasNext = d->decode(d->next);
    return true;
}

std::optional<QImage> FrameSampler::frameAt(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    // With the next frame at 2.0 s, a request for 5.5 s seeks because 2.0 + 3 < 5.5, while one for
    // 4.5 s decodes its way there.
    const bool farAhead = d->hasNext && d->seconds(d->next) + kSeekAhead < seconds;
    if ((!asked_ || seconds < *asked_ || farAhead) && !restart(seconds))
        return std::nullopt;
    asked_ = seconds;
    if (!d->hasCurrent)
        return std::nullopt;
    while (d->hasNext && d->seconds(d->next) <= seconds + kTimeSlack)
        advance();
    return picture(d->current);
}

QImage FrameSampler::picture(const AVFrame* frame)
{
    return MediaFile::rgbImage(frame, frameSize_, &d->scaler);
}

} // namespace kivano
