/*
 * Encodes pictures and float samples as they arrive and muxes them into one MP4. Opening builds
 * the encoders and their streams and then writes the header, so a writer that is handed out is
 * ready for frames. Pictures go to the encoder at once, but each finished video packet is held
 * back until the next one tells how long it lasts; samples queue per track until they fill an
 * encoder frame. Finishing flushes the queues and encoders, writes the trailer and closes the
 * file. The first failure is remembered, and further frames and samples are then refused.
 */
#include "platform/media/MovieWriter.h"

#include "platform/media/MediaFile.h"
#include "platform/media/PictureConverter.h"

#include <QFile>
#include <cerrno>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace kivano {

namespace {

// Fine enough for frames at uneven times, and whole for common rates: 1/30 s is 3000 ticks, 1/60 s
// is 1500.
constexpr AVRational kVideoTimeBase{1, 90000};
constexpr AVRational kNanoseconds{1, 1'000'000'000};
// The longest stretch of movie time between key frames, in the video time base: frames come only
// when the screen changes, so a count of frames alone could leave a long still stretch without one.
constexpr qint64 kLongestKeyFrameGap = 2 * 90000;

// Holds plain pointers and frees nothing itself, so it can be copied into the list; Private's
// destructor releases them.
struct SoundTrack {
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* frame = nullptr;
    // The timestamp of the next frame for the encoder, counted in samples; it starts at the
    // encoder's padding, not at zero.
    qint64 samplesSent = 0;
    // Leading samples still to be dropped, so that those kept match the timestamps counted above.
    qint64 toSkip = 0;
    int channels = 2;
};

} // namespace

struct MovieWriter::Private {
    Config config;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    // Reused for every converted or resized picture. The encoder may still hold its buffer, so it
    // is made writable before each use.
    AVFrame* picture = nullptr;
    std::unique_ptr<PictureConverter> converter;
    SwsContext* yuvScaler = nullptr; // decoded pictures in the movie's own colours
    // Shared by all encoders: drain empties it before it receives the next packet.
    AVPacket* packet = nullptr;
    AVPacket* heldVideo = nullptr; // waits for the next frame to learn its duration
    bool hasHeldVideo = false;
    std::optional<qint64> lastKeyFrame; // the time of the encoder's last key frame
    std::vector<SoundTrack> sound;
    bool headerWritten = false;
    // Set by finish, so that the destructor does not close the output a second time.
    bool closed = false;
    QString error;
    int errorCode = 0; // of the first failure

    ~Private();
    bool fail(const QString& what, int code = 0);
    bool openVideo();
    bool openSound(const VideoEncoding::AacSettings& settings);
    bool begin();
    bool drain(AVCodecContext* codec, AVStream* stream);
    bool sendPicture(AVFrame* frame, qint64 time, bool keyFrame);
    bool writeVideoPacket(AVPacket* packet);
    bool sendSound(SoundTrack& track, bool flushAll);
};

MovieWriter::Private::~Private()
{
    for (SoundTrack& track : sound) {
        avcodec_free_context(&track.codec);
        // A track whose setup stopped halfway is in the list too, so its queue or frame can be
        // null.
        if (track.fifo)
            av_audio_fifo_free(track.fifo);
        av_frame_free(&track.frame);
    }
    avcodec_free_context(&video);
    av_frame_free(&picture);
    sws_freeContext(yuvScaler);
    av_packet_free(&packet);
    av_packet_free(&heldVideo);
    // Reached when opening failed or the writer was dropped without finish; no trailer is written
    // then.
    if (!closed)
        MediaFile::closeOutput(format);
}

bool MovieWriter::Private::fail(const QString& what, int code)
{
    // Keeps the first failure, since later ones tend to follow from it. An empty message means no
    // failure, so the text passed in must not be empty. The result is false so that callers can
    // return it directly.
    if (error.isEmpty()) {
        error = code ? QStringLiteral("%1: %2").arg(what, MediaFile::errorText(code)) : what;
        errorCode = code;
    }
    return false;
}

bool MovieWriter::Private::openVideo()
{
    const VideoEncoding::H264Settings& s = config.video;
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return fail(QStringLiteral("no H.264 encoder"));
    video = avcodec_alloc_context3(codec);
    video->width = s.width;
    video->height = s.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = kVideoTimeBase;
    video->framerate = AVRational{s.fps, 1};
    video->bit_rate = s.averageBitRate;
    // Counted in frames; sendPicture adds a limit in movie time.
    video->gop_size = s.maxKeyFrameInterval;
    video->max_b_frames = s.allowFrameReordering ? 2 : 0;
    // These only label the stream. The pixels must already be in these colours, which the two
    // writeVideo versions see to before sending.
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_range = AVCOL_RANGE_MPEG;
    // The container keeps the encoder's parameter sets in its header, so the encoder must be told
    // before it is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(video->priv_data, "profile", s.profile.toLatin1().constData(), 0);
    av_opt_set(video->priv_data, "preset", VideoEncoding::x264Preset(s.width, s.height, s.fps).toLatin1().constData(), 0);
    // Every frame leaves the encoder at once: a still screen sends few frames, and what was
    // recorded must reach the file's fragments without waiting for frames that may never come.
    av_opt_set(video->priv_data, "tune", "zerolatency", 0);
    if (const int r = avcodec_open2(video, codec, nullptr); r < 0)
        return fail(QStringLiteral("H.264 encoder"), r);
    // Made after the encoder is open, because the parameters copied here include the header data
    // it produces on opening.
    videoStream = avformat_new_stream(format, nullptr);
    avcodec_parameters_from_context(videoStream->codecpar, video);
    videoStream->time_base = kVideoTimeBase;
    converter = std::make_unique<PictureConverter>(QSize(s.width, s.height));
    picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = s.width;
    picture->height = s.height;
    if (av_frame_get_buffer(picture, 0) < 0)
        return fail(QStringLiteral("out of memory"));
    return true;
}

bool MovieWriter::Private::openSound(const VideoEncoding::AacSettings& settings)
{
    int opened = 0;
    AVCodecContext* codec = MediaFile::openAacEncoder(settings, format->oformat->flags & AVFMT_GLOBALHEADER, &opened);
    if (!codec)
        return fail(QStringLiteral("AAC encoder"), opened);
    SoundTrack track;
    track.channels = settings.channels;
    track.codec = codec;
    // Listed before the rest is allocated, so the destructor frees the encoder if a later step
    // fails.
    sound.push_back(track);
    SoundTrack& t = sound.back();
    // The encoder's priming would start the track before zero, which a fragmented movie cannot
    // hold without shifting the picture: the track starts after the priming instead.
    t.samplesSent = t.toSkip = t.codec->initial_padding;
    t.stream = avformat_new_stream(format, nullptr);
    avcodec_parameters_from_context(t.stream->codecpar, t.codec);
    t.stream->time_base = t.codec->time_base;
    // Four encoder frames is only a starting size; the queue grows when more is written.
    t.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, settings.channels, t.codec->frame_size * 4);
    t.frame = MediaFile::aacFrame(t.codec);
    if (!t.fifo || !t.frame)
        return fail(QStringLiteral("out of memory"));
    return true;
}

bool MovieWriter::Private::begin()
{
    AVDictionary* options = nullptr;
    if (config.fragmented) {
        // Each fragment goes to the file as soon as it is complete, so a killed process keeps it.
        format->flush_packets = 1;
        av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
        // In microseconds: a fragment ends after about a second, or earlier at a key frame.
        av_dict_set(&options, "frag_duration", "1000000", 0);
    } else {
        // Here the index is written by finish, so a file left unfinished cannot be played.
        av_dict_set(&options, "movflags", "+faststart", 0);
    }
    // Every stream must exist by now. The muxer may change their time bases here, which is why
    // packets are rescaled before writing.
    const int r = avformat_write_header(format, &options);
    av_dict_free(&options);
    if (r < 0)
        return fail(QStringLiteral("movie header"), r);
    headerWritten = true;
    return true;
}

bool MovieWriter::Private::writeVideoPacket(AVPacket* next)
{
    // The held packet lasts until the next one starts; the last one until the movie's end.
    if (hasHeldVideo) {
        // Both times are still in the video time base: a packet at 0 followed by one at 45000
        // lasts half a second. Without a next packet, finish has set the duration already.
        if (next)
            heldVideo->duration = next->pts - heldVideo->pts;
        av_packet_rescale_ts(heldVideo, kVideoTimeBase, videoStream->time_base);
        heldVideo->stream_index = videoStream->index;
        const int r = av_interleaved_write_frame(format, heldVideo);
        // The muxer takes over the packet's data even when writing fails, so the slot is empty
        // either way.
        hasHeldVideo = false;
        if (r < 0)
            return fail(QStringLiteral("writing"), r);
    }
    if (next) {
        // Must be read before the move below, which leaves the packet blank.
        if (next->flags & AV_PKT_FLAG_KEY)
            lastKeyFrame = next->pts;
        av_packet_move_ref(heldVideo, next);
        hasHeldVideo = true;
    }
    return true;
}

bool MovieWriter::Private::drain(AVCodecContext* codec, AVStream* stream)
{
    for (;;) {
        const int r = avcodec_receive_packet(codec, packet);
        // Both are normal ends: the encoder wants more input, or it has been flushed completely.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return fail(QStringLiteral("encoding"), r);
        if (codec == video) {
            if (!writeVideoPacket(packet))
                return false;
            continue;
        }
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Takes over the packet's data, so the packet can be reused without being released here.
        if (const int w = av_interleaved_write_frame(format, packet); w < 0)
            return fail(QStringLiteral("writing"), w);
    }
}

bool MovieWriter::Private::sendSound(SoundTrack& track, bool flushAll)
{
    const int frameSize = track.codec->frame_size;
    // With 2500 samples queued and frames of 1024, two frames go out and 452 samples wait. Only
    // finish asks for that short rest, because a short frame must be the track's last.
    while (av_audio_fifo_size(track.fifo) >= frameSize || (flushAll && av_audio_fifo_size(track.fifo) > 0)) {
        if (av_frame_make_writable(track.frame) < 0)
            return fail(QStringLiteral("out of memory"));
        const int n = av_audio_fifo_read(track.fifo, reinterpret_cast<void**>(track.frame->data), frameSize);
        track.frame->nb_samples = n;
        track.frame->pts = track.samplesSent;
        track.samplesSent += n;
        if (const int r = avcodec_send_frame(track.codec, track.frame); r < 0)
            return fail(QStringLiteral("encoding"), r);
        if (!drain(track.codec, track.stream))
            return false;
    }
    return true;
}

MovieWriter::MovieWriter(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

MovieWriter::~MovieWriter() = default;

std::unique_ptr<MovieWriter> MovieWriter::open(const Config& config, QString* error)
{
    auto d = std::make_unique<Private>();
    d->config = config;
    d->format = MediaFile::openOutput(config.path, config.byteLimit, error);
    if (!d->format)
        return nullptr;
    d->packet = av_packet_alloc();
    d->heldVideo = av_packet_alloc();
    bool ok = d->openVideo();
    for (const VideoEncoding::AacSettings& settings : config.audio)
        ok = ok && d->openSound(settings);
    ok = ok && d->begin();
    if (!ok) {
        *error = d->error;
        // Destroys the message, so it was copied out first, and closes the file before it is
        // removed.
        d.reset();
        QFile::remove(config.path);
        return nullptr;
    }
    return std::unique_ptr<MovieWriter>(new MovieWriter(std::move(d)));
}

bool MovieWriter::writeVideo(const QImage& frame, qint64 time, bool keyFrame)
{
    if (hasFailed())
        return false;
    // Gives the picture a new buffer if the encoder still refers to the old one, which must not be
    // painted over.
    if (av_frame_make_writable(d->picture) < 0)
        return d->fail(QStringLiteral("out of memory"));
    if (!d->converter->convert(frame, d->picture))
        return d->fail(QStringLiteral("colour conversion"));
    return d->sendPicture(d->picture, time, keyFrame);
}

bool MovieWriter::writeVideo(const AVFrame* frame, qint64 time)
{
    // A picture with an unspecified matrix takes the RGB path as well.
    if (frame->colorspace != AVCOL_SPC_BT709 || frame->color_range == AVCOL_RANGE_JPEG)
        return writeVideo(MediaFile::rgbImage(frame), time);
    if (hasFailed())
        return false;
    AVFrame* picture = d->picture;
    if (frame->format == picture->format && frame->width == picture->width && frame->height == picture->height) {
        // The decoder's own buffers go to the encoder, shared.
        AVFrame* shared = av_frame_clone(frame);
        if (!shared)
            return d->fail(QStringLiteral("out of memory"));
        const bool sent = d->sendPicture(shared, time, false);
        av_frame_free(&shared);
        return sent;
    }
    if (av_frame_make_writable(picture) < 0)
        return d->fail(QStringLiteral("out of memory"));
    // Returns the same scaler while sizes and format stay the same; otherwise it frees the old
    // one, so the result must replace the stored pointer.
    d->yuvScaler = sws_getCachedContext(d->yuvScaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                        picture->width, picture->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                        nullptr, nullptr);
    if (!d->yuvScaler)
        return d->fail(QStringLiteral("colour conversion"));
    sws_scale(d->yuvScaler, frame->data, frame->linesize, 0, frame->height, picture->data, picture->linesize);
    return d->sendPicture(picture, time, false);
}

bool MovieWriter::Private::sendPicture(AVFrame* frame, qint64 time, bool keyFrame)
{
    // Half a second, 500000000 ns, becomes 45000 ticks.
    frame->pts = av_rescale_q(time, kNanoseconds, kVideoTimeBase);
    // With the last key frame at 90000, a frame at 270000 is 180000 ticks later and becomes a key
    // frame even if nobody asked.
    keyFrame = keyFrame || (lastKeyFrame && frame->pts - *lastKeyFrame >= kLongestKeyFrameGap);
    // Set in both cases: a shared decoded picture still carries its old type, and a reused one its
    // last, and either would steer the encoder.
    frame->pict_type = keyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (const int r = avcodec_send_frame(video, frame); r < 0)
        return fail(QStringLiteral("encoding"), r);
    // Emptying the encoder after each frame leaves it room to accept the next.
    return drain(video, videoStream);
}

bool MovieWriter::writeAudio(int track, const float* samples, int frames)
{
    // A bad track or count is refused without being recorded as a failure, so the writer stays
    // usable.
    if (hasFailed() || track < 0 || size_t(track) >= d->sound.size() || frames <= 0)
        return false;
    SoundTrack& t = d->sound[size_t(track)];
    // With a padding of 1024 and calls of 1000 frames, the first call is dropped whole and the
    // second loses 24; the first sample queued is number 1024, matching its timestamp.
    const qint64 skipped = std::min<qint64>(t.toSkip, frames);
    t.toSkip -= skipped;
    samples += skipped * t.channels;
    frames -= int(skipped);
    if (frames == 0)
        return true;
    // The encoder wants one plane per channel: stereo L0 R0 L1 R1 becomes L0 L1 and R0 R1.
    std::vector<std::vector<float>> planes(size_t(t.channels), std::vector<float>(size_t(frames)));
    std::vector<void*> pointers;
    for (int c = 0; c < t.channels; ++c) {
        for (int i = 0; i < frames; ++i)
            planes[size_t(c)][size_t(i)] = samples[size_t(i) * size_t(t.channels) + size_t(c)];
        pointers.push_back(planes[size_t(c)].data());
    }
    if (av_audio_fifo_write(t.fifo, pointers.data(), frames) < frames)
        return d->fail(QStringLiteral("out of memory"));
    return d->sendSound(t, false);
}

bool MovieWriter::writeSilence(int track, qint64 frames)
{
    if (track < 0 || size_t(track) >= d->sound.size())
        return false;
    const int channels = d->sound[size_t(track)].channels;
    const std::vector<float> zeros(size_t(4096) * size_t(channels), 0.0f);
    // Goes out in pieces that reuse one block of zeros: 10000 frames are sent as 4096, 4096 and
    // 1808. It passes through writeAudio, so silence at the start also counts toward the skipped
    // padding.
    for (qint64 left = frames; left > 0; left -= 4096)
        if (!writeAudio(track, zeros.data(), int(std::min<qint64>(left, 4096))))
            return false;
    return true;
}

bool MovieWriter::finish(qint64 duration)
{
    bool ok = !hasFailed();
    for (SoundTrack& track : d->sound) {
        ok = ok && d->sendSound(track, true);
        // A null frame tells the encoder that no more input comes, so it must follow the queue's
        // rest; draining then collects what it still held.
        ok = ok && avcodec_send_frame(track.codec, nullptr) >= 0 && d->drain(track.codec, track.stream);
    }
    ok = ok && avcodec_send_frame(d->video, nullptr) >= 0 && d->drain(d->video, d->videoStream);
    if (ok && d->hasHeldVideo) {
        const qint64 end = av_rescale_q(duration, kNanoseconds, kVideoTimeBase);
        // A last frame at 360000 in a movie of 5 s, or 450000 ticks, lasts 90000. A movie's end at
        // or before that frame still leaves it one tick.
        d->heldVideo->duration = std::max<qint64>(1, end - d->heldVideo->pts);
        ok = d->writeVideoPacket(nullptr);
    }
    if (ok) {
        if (const int r = av_write_trailer(d->format); r < 0)
            ok = d->fail(QStringLiteral("finishing"), r);
    }
    if (ok && d->format->pb && d->format->pb->error < 0)
        ok = d->fail(QStringLiteral("writing"), d->format->pb->error);
    // The close stands first in the condition so that it runs even after an earlier failure.
    if (!MediaFile::closeOutput(d->format) && ok)
        ok = d->fail(QStringLiteral("syncing"), AVERROR(errno));
    // From here on hasFailed returns true, after a successful finish too, so nothing more is
    // written to the closed file.
    d->closed = true;
    d->format = nullptr;
    return ok;
}

bool MovieWriter::hasFailed() const
{
    return !d->error.isEmpty() || d->closed;
}

QString MovieWriter::error() const
{
    return d->error;
}

bool MovieWriter::ranOutOfRoom() const
{
    // Failures recorded without a code leave it at zero and so never count as a full disk.
    return d->errorCode == AVERROR(ENOSPC) || d->errorCode == AVERROR(EDQUOT);
}

} // namespace kivano
