/*
 * Copies a movie's encoded audio and video packets into a new file without decoding them, either
 * all of them or those of one stretch of time. The path versions go through remux, which opens and
 * closes the input, while a caller's own context goes straight to remuxOpened. That creates the
 * output, seeks if there is a window, has copy move the packets between header and trailer, then
 * closes the output and removes it on failure. The input's stream information must be read before
 * copy looks at its streams.
 */
#include "platform/media/MovieRemux.h"

#include "platform/media/MediaFile.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace kivano::MovieRemux {

namespace {

// A stream's first timestamp, from which its seconds count.
int64_t streamStart(const AVStream* stream)
{
    return stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
}

bool copy(AVFormatContext* input, AVFormatContext* output, const std::optional<Window>& window, QString* error)
{
    // Output index for each input stream; -1 marks a stream whose packets are dropped, such as
    // subtitles.
    std::vector<int> map(input->nb_streams, -1);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* p = input->streams[i]->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_VIDEO && p->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* stream = avformat_new_stream(output, nullptr);
        avcodec_parameters_copy(stream->codecpar, p);
        // The input container's tag may mean nothing in the output's; zero lets the muxer choose
        // its own.
        stream->codecpar->codec_tag = 0;
        // Only a hint: writing the header may change it, so packets are rescaled below to whatever
        // the output stream ends up with.
        stream->time_base = input->streams[i]->time_base;
        map[i] = stream->index;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    int r = avformat_write_header(output, &options);
    av_dict_free(&options);
    AVPacket* packet = av_packet_alloc();
    MediaFile::PacketCopier copier(output);
    // Tracks that may still have packets inside the window.
    auto open = qsizetype(std::count_if(map.begin(), map.end(), [](int target) { return target >= 0; }));
    while (r >= 0 && open > 0) {
        if (av_read_frame(input, packet) < 0)
            break;
        const int target = map[size_t(packet->stream_index)];
        if (target >= 0 && window) {
            // Only what starts inside the window, moved to start at zero.
            const AVStream* stream = input->streams[packet->stream_index];
            // With a 1/90000 time base, a stream start of 900 and a window from 2 s, the shift is
            // 900 + 180000 = 180900, and a packet at 183900 comes out at 3000.
            const int64_t shift = streamStart(stream) + int64_t(std::llround(window->start / av_q2d(stream->time_base)));
            const double at = (packet->pts - streamStart(stream)) * av_q2d(stream->time_base);
            // A track's decoding times only rise, and none shows before it is decoded: one decoded
            // at the window's end or later ends the track's part.
            if (packet->dts != AV_NOPTS_VALUE
                && (packet->dts - streamStart(stream)) * av_q2d(stream->time_base) >= window->end - 1e-6) {
                // Later packets of this track now map to -1, so the track cannot be counted down
                // twice.
                map[size_t(packet->stream_index)] = -1;
                --open;
            }
            // The window is half-open: a packet at its start belongs to it, one at its end does
            // not. The microsecond of slack absorbs rounding in the conversion to seconds.
            if (packet->pts == AV_NOPTS_VALUE || at < window->start - 1e-6 || at >= window->end - 1e-6) {
                av_packet_unref(packet);
                continue;
            }
            packet->pts -= shift;
            packet->dts = packet->dts == AV_NOPTS_VALUE ? packet->pts : packet->dts - shift;
        }
        if (target >= 0) {
            // Needs the input's stream index, so it must run before the index is replaced below.
            av_packet_rescale_ts(packet, input->streams[packet->stream_index]->time_base,
                                 output->streams[target]->time_base);
            packet->stream_index = target;
            packet->pos = -1;
            r = copier.write(packet);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (r >= 0)
        r = copier.finish(window ? window->end - window->start : double(input->duration) / AV_TIME_BASE);
    if (r >= 0)
        r = av_write_trailer(output);
    // Output is buffered, so a failed write may show only here, after calls that returned success.
    if (r >= 0 && output->pb->error < 0)
        r = output->pb->error;
    if (r < 0)
        *error = MediaFile::errorText(r);
    return r >= 0;
}

bool remuxOpened(AVFormatContext* input, const QString& to, const std::optional<Window>& window, QString* error,
                 std::optional<qint64> byteLimit)
{
    AVFormatContext* output = MediaFile::openOutput(to, byteLimit, error);
    if (output && window) {
        // Seeking backward lands at or before the window's start; copy drops the packets that come
        // too early.
        const int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVStream* stream = video >= 0 ? input->streams[video] : nullptr;
        if (stream)
            av_seek_frame(input, video,
                          streamStart(stream) + int64_t(std::llround(window->start / av_q2d(stream->time_base))),
                          AVSEEK_FLAG_BACKWARD);
    }
    const bool copied = output && copy(input, output, window, error);
    const bool closed = MediaFile::closeOutput(output);
    if (copied && !closed)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    const bool ok = copied && closed;
    // The pointer is only tested here, as the output is already closed. It tells that this call
    // created the file, so a file that was there before is not deleted.
    if (!ok && output)
        QFile::remove(to);
    return ok;
}

bool remux(const QString& from, const QString& to, const std::optional<Window>& window, QString* error,
           std::optional<qint64> byteLimit)
{
    AVFormatContext* input = nullptr;
    // A failed open frees the context itself, so there is nothing to close on this return.
    if (const int r = avformat_open_input(&input, QFile::encodeName(from).constData(), nullptr, nullptr); r < 0) {
        *error = MediaFile::errorText(r);
        return false;
    }
    const bool readable = avformat_find_stream_info(input, nullptr) >= 0;
    if (!readable)
        *error = QStringLiteral("unreadable movie");
    const bool ok = readable && remuxOpened(input, to, window, error, byteLimit);
    avformat_close_input(&input);
    return ok;
}

} // namespace

bool faststart(const QString& from, const QString& to, QString* error, std::optional<qint64> byteLimit)
{
    return remux(from, to, std::nullopt, error, byteLimit);
}

bool cut(const QString& from, const QString& to, Window window, QString* error, std::optional<qint64> byteLimit)
{
    return remux(from, to, window, error, byteLimit);
}

bool cut(AVFormatContext* from, const QString& to, Window window, QString* error, std::optional<qint64> byteLimit)
{
    // The caller keeps ownership of the input; nothing on this path closes it.
    return remuxOpened(from, to, window, error, byteLimit);
}

} // namespace kivano::MovieRemux
