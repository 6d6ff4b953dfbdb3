/*
 * Turns a stretch of a movie into a GIF or an MP4, and answers questions about a movie's frames
 * from its demuxer index. A GIF request goes to GIFMaker with the source's path. For an MP4 the
 * range is clamped first, then the index yields the frame rate and the frame on screen at the
 * start, and these with the size and the sound decide between copying packets and re-encoding. The
 * copy reads from the demuxer already opened here, whose read position the key frame check has
 * moved, while the re-encode opens the source again by path.
 */
#include "platform/media/VideoExporter.h"

#include "platform/media/MediaInfo.h"
#include "platform/media/MovieReader.h"
#include "platform/media/MovieRemux.h"
#include "platform/media/VideoReencode.h"

#include <QFile>
#include <algorithm>
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
}

namespace kivano::VideoExporter {

namespace {

using Kind = MovieReader::Track::Kind;

// The video stream of an opened movie, for reading its index.
struct Indexed {
    // Owned here. A failed avformat_open_input leaves it null, which avformat_close_input accepts,
    // so the destructor suits every outcome of `open`.
    AVFormatContext* format = nullptr;
    // Belongs to `format` and dies with it; null when the movie has no video.
    AVStream* stream = nullptr;
    ~Indexed() { avformat_close_input(&format); }

    bool open(const QString& path)
    {
        if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0
            || avformat_find_stream_info(format, nullptr) < 0)
            return false;
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        stream = index >= 0 ? format->streams[index] : nullptr;
        return stream;
    }
    // Index timestamps are raw stream ticks while callers count seconds from the first picture, so
    // this offset is added going in and subtracted coming out.
    int64_t first() const { return stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time; }
};

Unexpected<ExportError> failure(ExportError::Kind kind, const QString& reason = {})
{
    return unexpected(ExportError{kind, reason, std::nullopt});
}

// GIFMaker takes a start and a length, not a start and an end. Its own error is kept in `gif` even
// for a cancellation.
Expected<Output, ExportError> exportGif(const Request& request, const MovieReader::Track& video)
{
    const int maxWidth = ExportOptions::gifMaxWidth(request.options.gifWidth, video.width, request.sourceScale);
    GIFMaker::Request gif{request.from, request.to, request.options.gifFPS, maxWidth,
                          GIFMaker::Range{request.start, request.end - request.start}, request.progress,
                          request.cancelled};
    const auto made = GIFMaker::make(gif);
    if (!made)
        return unexpected(ExportError{made.error() == GIFMaker::GIFError::cancelled ? ExportError::Kind::cancelled
                                                                                   : ExportError::Kind::gif,
                                      {}, made.error()});
    return Output{false, QSizeF(*made), MediaInfo::gifDuration(request.to)};
}

std::optional<ExportPlan::StartFrame> frameAt(Indexed& movie, double seconds)
{
    if (avformat_index_get_entries_count(movie.stream) == 0)
        return std::nullopt;
    // The small addition keeps a time that falls on a tick from being floored to the one before:
    // with a time base of 1/600, 0.5 s may divide to 299.9999999 and must still give 300.
    const auto timestamp = movie.first() + int64_t(std::floor(seconds / av_q2d(movie.stream->time_base) + 1e-6));
    // Without AVSEEK_FLAG_ANY the search would settle on key frames only. A time before the first
    // entry gives -1, and so no frame.
    const int at = av_index_search_timestamp(movie.stream, timestamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    const AVIndexEntry* entry = at >= 0 ? avformat_index_get_entry(movie.stream, at) : nullptr;
    if (!entry)
        return std::nullopt;
    // Whether it is a key frame: seeking back lands on the key frame at or before it.
    bool isKeyFrame = false;
    AVPacket* packet = av_packet_alloc();
    if (av_seek_frame(movie.format, movie.stream->index, entry->timestamp, AVSEEK_FLAG_BACKWARD) >= 0)
        while (av_read_frame(movie.format, packet) >= 0) {
            const bool video = packet->stream_index == movie.stream->index;
            // Only the first video packet after the seek counts. With key frames at ticks 0 and
            // 300, entry 420 lands on 300 and is no key frame, while entry 300 matches itself.
            isKeyFrame = video && (packet->flags & AV_PKT_FLAG_KEY) && packet->dts == entry->timestamp;
            av_packet_unref(packet);
            if (video)
                break;
        }
    av_packet_free(&packet);
    return ExportPlan::StartFrame{(entry->timestamp - movie.first()) * av_q2d(movie.stream->time_base), isKeyFrame};
}

// Takes the shortest gap between frames, since a recording skips frames while the screen is still
// and an average would come out too low. Ticks 0, 20, 60, 60 at 1/600 give 20, or 1/30 s; equal
// times are passed over so the gap is never zero.
int recordingFPS(const Indexed& movie)
{
    std::vector<int64_t> times;
    for (int i = 0; i < avformat_index_get_entries_count(movie.stream); ++i)
        times.push_back(avformat_index_get_entry(movie.stream, i)->timestamp);
    std::sort(times.begin(), times.end());
    std::optional<int64_t> shortest;
    for (size_t i = 1; i < times.size(); ++i)
        if (times[i] > times[i - 1])
            shortest = std::min(shortest.value_or(times[i] - times[i - 1]), times[i] - times[i - 1]);
    return ExportPlan::recordingFPS(shortest ? std::optional(*shortest * av_q2d(movie.stream->time_base))
                                             : std::nullopt);
}

} // namespace

std::optional<ExportPlan::StartFrame> frameAt(const QString& path, double seconds)
{
    Indexed movie;
    return movie.open(path) ? frameAt(movie, seconds) : std::nullopt;
}

// An unreadable movie is treated like one with fewer than two distinct frame times: no gap is
// known.
int recordingFPS(const QString& path)
{
    Indexed movie;
    return movie.open(path) ? recordingFPS(movie) : ExportPlan::recordingFPS(std::nullopt);
}

Expected<Output, ExportError> exportMovie(const Request& request)
{
    // Goes first, so an early failure leaves no older file at `to`. This is also why `to` must not
    // be the source.
    QFile::remove(request.to);
    // Opened once: its tracks, index and key frames decide the road, and a copy reads from it.
    Indexed movie;
    if (!movie.open(request.from))
        return failure(ExportError::Kind::noVideo);
    const MovieReader::Info info = MovieReader::describe(movie.format);
    const auto video = std::find_if(info.tracks.begin(), info.tracks.end(),
                                    [](const MovieReader::Track& t) { return t.kind == Kind::video; });
    if (request.options.format == ExportOptions::Format::gif)
        return exportGif(request, *video);

    // Asking for -1 to 12 of a 10 s movie gives 0 to 10; asking for 12 to 15 gives 12 to 10, which
    // is refused as empty.
    const double start = std::max(0.0, request.start);
    const double end = std::min(info.duration, request.end);
    if (!(end - start > 0))
        return failure(ExportError::Kind::empty);
    const QSizeF natural(video->width, video->height);
    const QSizeF size = ExportOptions::videoPixelSize(request.options.videoSize, natural, request.sourceScale);
    const int fps = recordingFPS(movie);
    const std::optional<ExportPlan::StartFrame> first = frameAt(movie, start);
    const bool hasSound = info.count(Kind::audio) > 0;
    if (ExportPlan::passesThrough(size, natural, request.options.includesAudio, hasSound, first, start, fps)) {
        QString error;
        // The copy begins at the time of the frame on screen at `start`, not at `start` itself, so
        // its duration is counted from there too.
        if (!MovieRemux::cut(movie.format, request.to, {first->time, end}, &error, request.byteLimit))
            return failure(ExportError::Kind::failed, error);
        return Output{true, size, end - first->time};
    }
    // Reading begins at the frame on screen at `start`, which may be earlier, because the
    // re-encode shows that frame at time 0 of the cut.
    VideoReencode::Job job{request.from, request.to, start, end, first ? first->time : 0,
                           QSize(int(size.width()), int(size.height())), fps, request.options.includesAudio,
                           request.progress, request.cancelled, request.byteLimit};
    QString error;
    switch (VideoReencode::run(job, &error)) {
    case VideoReencode::Outcome::written: return Output{false, size, end - start};
    case VideoReencode::Outcome::cancelled: return failure(ExportError::Kind::cancelled);
    case VideoReencode::Outcome::failed: break;
    }
    return failure(ExportError::Kind::failed, error);
}

} // namespace kivano::VideoExporter
