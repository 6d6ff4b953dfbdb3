/*
 * Answers each call by opening the movie afresh, working through it on the calling thread and
 * closing it again. Track facts come from the stream parameters alone, without decoding. Pictures
 * and sound go through Input: open, then decode to choose a stream, then frames, which hands each
 * decoded frame to a callback that can stop the reading. That order is required, since each step
 * uses pointers set by the one before.
 */
#include "platform/media/MovieReader.h"

#include "platform/media/MediaFile.h"

#include <QFile>
#include <QTransform>
#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswresample/swresample.h>
}

namespace kivano::MovieReader {

namespace {

constexpr int kPosterSide = 1024;

// An opened file with one decoder for a chosen stream.
struct Input {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    // Belongs to format and is not freed separately.
    AVStream* stream = nullptr;

    ~Input()
    {
        // Both calls accept a pointer that is still null, so an Input that failed halfway is
        // cleaned up the same way.
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    bool open(const QString& path)
    {
        if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
            return false;
        return avformat_find_stream_info(format, nullptr) >= 0;
    }

    // The n-th stream of the media type, with its decoder opened.
    bool decode(AVMediaType type, int nth)
    {
        int seen = 0;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            // The count goes up only for streams of the wanted type. For video, audio, audio and
            // nth 1, the first audio stream is passed over at count 0 and the second is taken at
            // count 1.
            if (format->streams[i]->codecpar->codec_type != type || seen++ != nth)
                continue;
            stream = format->streams[i];
            const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
            codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
            // A context that fails to open stays in codec for the destructor to free.
            return codec && avcodec_parameters_to_context(codec, stream->codecpar) >= 0
                && avcodec_open2(codec, decoder, nullptr) >= 0;
        }
        return false;
    }

    // Every decoded frame of the stream, until `use` answers false.
    bool frames(const std::function<bool(AVFrame*)>& use)
    {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        bool going = true;
        bool flushed = false;
        while (going && !flushed) {
            const int read = av_read_frame(format, packet);
            if (read < 0) {
                // The null packet makes the decoder give up the frames it still holds; the inner
                // loop collects them before flushed ends the outer one.
                avcodec_send_packet(codec, nullptr);
                flushed = true;
            } else if (packet->stream_index == stream->index) {
                avcodec_send_packet(codec, packet);
            }
            av_packet_unref(packet);
            // The next receive reuses the same frame, so the callback must copy what it wants to
            // keep.
            while (going && avcodec_receive_frame(codec, frame) >= 0)
                going = use(frame);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        return true;
    }

    double seconds(int64_t pts) const
    {
        // The stream's start is not subtracted: a track starting at 0.5 seconds gives its first
        // frame the time 0.5, in line with the start that describe reports.
        return pts == AV_NOPTS_VALUE ? 0 : pts * av_q2d(stream->time_base);
    }
};

double rotation(const AVStream* stream)
{
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The matrix is nine 32-bit integers, 36 bytes; a shorter block is not read.
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    // FFmpeg counts the angle counterclockwise and QTransform turns clockwise on an image, so -90
    // becomes 90. A matrix without a valid angle gives NaN, treated as no turn.
    return std::isfinite(degrees) ? -degrees : 0;
}

} // namespace

std::optional<Info> probe(const QString& path)
{
    Input input;
    if (!input.open(path))
        return std::nullopt;
    return describe(input.format);
}

Info describe(const AVFormatContext* format)
{
    Info info;
    // An unknown duration is negative in FFmpeg and becomes 0; a known one is in microseconds.
    info.duration = format->duration > 0 ? format->duration / double(AV_TIME_BASE) : 0;
    // Every stream gets an entry, in file order, so a track's place in the list is its stream
    // index.
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        const AVCodecParameters* p = stream->codecpar;
        Track track;
        track.kind = p->codec_type == AVMEDIA_TYPE_VIDEO ? Track::Kind::video
            : p->codec_type == AVMEDIA_TYPE_AUDIO        ? Track::Kind::audio
                                                         : Track::Kind::other;
        track.codec = QString::fromLatin1(avcodec_get_name(p->codec_id));
        // Null when FFmpeg has no name for the profile, which leaves the text empty.
        const char* profile = avcodec_profile_name(p->codec_id, p->profile);
        track.profile = profile ? QString::fromLatin1(profile) : QString();
        track.width = p->width;
        track.height = p->height;
        // The delay is how many frames the decoder must hold back to put them in display order,
        // which is above 0 when B-frames are reordered.
        track.hasBFrames = p->video_delay > 0;
        track.bt709 = p->color_primaries == AVCOL_PRI_BT709 && p->color_trc == AVCOL_TRC_BT709
            && p->color_space == AVCOL_SPC_BT709;
        track.sampleRate = p->sample_rate;
        track.channels = p->ch_layout.nb_channels;
        track.start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time * av_q2d(stream->time_base);
        track.bitsPerSecond = double(std::max<int64_t>(0, p->bit_rate));
        info.tracks.append(track);
    }
    return info;
}

QImage posterFrame(const QString& path)
{
    Input input;
    if (!input.open(path) || !input.decode(AVMEDIA_TYPE_VIDEO, 0))
        return {};
    QImage first;
    input.frames([&first](AVFrame* frame) {
        first = MediaFile::rgbImage(frame);
        // Stops after one frame, so the rest of the movie is not decoded.
        return false;
    });
    if (first.isNull())
        return {};
    // Turned before fitting, because a turn that is not a quarter enlarges the image's bounds.
    if (const double degrees = rotation(input.stream); degrees != 0)
        first = first.transformed(QTransform().rotate(degrees));
    // 1920 × 1080 becomes 1024 × 576; an image within the limit on both sides keeps its size.
    if (first.width() > kPosterSide || first.height() > kPosterSide)
        first = first.scaled(kPosterSide, kPosterSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return first;
}

bool readFrames(const QString& path, const std::function<bool(const QImage&, double)>& use)
{
    Input input;
    if (!input.open(path) || !input.decode(AVMEDIA_TYPE_VIDEO, 0))
        return false;
    return input.frames([&](AVFrame* frame) { return use(MediaFile::rgbImage(frame), input.seconds(frame->best_effort_timestamp)); });
}

std::optional<Sound> readSound(const QString& path, int audioTrack)
{
    Input input;
    if (!input.open(path) || !input.decode(AVMEDIA_TYPE_AUDIO, audioTrack))
        return std::nullopt;
    Sound sound;
    sound.sampleRate = input.codec->sample_rate;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* resampler = nullptr;
    // Input and output rates are equal, so only the sample format and channels change and a frame
    // yields no more samples than it holds.
    if (swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_FLT, sound.sampleRate, &input.codec->ch_layout,
                            input.codec->sample_fmt, sound.sampleRate, 0, nullptr) < 0
        || swr_init(resampler) < 0) {
        swr_free(&resampler);
        return std::nullopt;
    }
    bool first = true;
    input.frames([&](AVFrame* frame) {
        // Only the first frame's time is kept; later frames are joined end to end without looking
        // at theirs.
        if (first)
            sound.start = input.seconds(frame->best_effort_timestamp);
        first = false;
        const size_t at = sound.samples.size();
        // Room is made for the whole frame, then cut to what was converted; a failed conversion
        // gives a negative count and adds nothing. The output address is taken after the resize,
        // which may move the samples.
        sound.samples.resize(at + size_t(frame->nb_samples));
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(sound.samples.data() + at)};
        const int n = swr_convert(resampler, out, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
        sound.samples.resize(at + size_t(std::max(0, n)));
        return true;
    });
    // Not owned by Input, so it is freed by hand here and on the failure path above.
    swr_free(&resampler);
    return sound;
}

} // namespace kivano::MovieReader
