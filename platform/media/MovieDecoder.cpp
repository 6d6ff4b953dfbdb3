/*
 * Turns a movie's packets into a queue of timed pictures and a buffer of sound, filled by one
 * worker thread and emptied by the caller. The FFmpeg state is set up before the thread starts;
 * from then on only the thread reads and decodes with it. The queues, the pending seek and the end
 * and stop flags are shared under mutex_, and wake_ tells the thread that there is room, a seek or
 * a stop. A seek only notes its time and empties the queues; the thread then moves the file and
 * discards what lies before that time.
 */
#include "platform/media/MovieDecoder.h"

#include "platform/media/MediaFile.h"

#include <QFile>
#include <cmath>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace kivano {

namespace {

// Reaching either this limit or the sound limit pauses decoding. Both are tested before a packet
// is read, so one packet can overshoot them.
constexpr size_t kFramesAhead = 6;
// 48000 × 2 channels × 2 bytes × 2 seconds = 384000 bytes.
constexpr qint64 kSoundAheadBytes = MovieDecoder::sampleRate * MovieDecoder::channels * 2 * 2; // two seconds
constexpr int kBytesPerSample = MovieDecoder::channels * 2;
// Frame times come from integer time stamps: a frame this close to a seek's time is on screen at it.
constexpr double kTimeSlack = 1e-6;

// These FFmpeg free functions take the address of a pointer and null it, so they get the address
// of the local copy p.
template<auto Free>
struct Deleter {
    template<class T>
    void operator()(T* p) const { Free(&p); }
};

// sws_freeContext takes the pointer itself, so the template above does not fit it.
struct SwsDeleter {
    void operator()(SwsContext* p) const { sws_freeContext(p); }
};

using FormatPtr = std::unique_ptr<AVFormatContext, Deleter<avformat_close_input>>;
using CodecPtr = std::unique_ptr<AVCodecContext, Deleter<avcodec_free_context>>;
using FramePtr = std::unique_ptr<AVFrame, Deleter<av_frame_free>>;
using PacketPtr = std::unique_ptr<AVPacket, Deleter<av_packet_free>>;
using ResamplerPtr = std::unique_ptr<SwrContext, Deleter<swr_free>>;

// Null on any failure; a context already allocated is then freed by its CodecPtr.
CodecPtr openDecoder(AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return nullptr;
    context->thread_count = 2;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

// Seconds from the stream's start.
double secondsOf(const AVStream* stream, int64_t timestamp)
{
    // With a time base of 1/90000 and a start of 9000, time stamp 99000 gives 90000 / 90000 = 1
    // second. A missing time stamp counts as 0.
    const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    return (timestamp == AV_NOPTS_VALUE ? 0 : timestamp - start) * av_q2d(stream->time_base);
}

} // namespace

// After construction the decoding thread alone works with these; hasSound reads only audioIndex,
// which no longer changes by then.
struct MovieDecoder::Streams {
    FormatPtr format;
    int videoIndex = -1;
    int audioIndex = -1;
    CodecPtr video;
    CodecPtr audio;
    std::unique_ptr<SwsContext, SwsDeleter> scaler;
    ResamplerPtr resampler;
    FramePtr frame{av_frame_alloc()};
    PacketPtr packet{av_packet_alloc()};
};

std::unique_ptr<MovieDecoder> MovieDecoder::open(const QString& path)
{
    auto streams = std::make_unique<Streams>();
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return nullptr;
    // Owned only once opening has succeeded: on failure FFmpeg has already freed the context.
    streams->format.reset(format);
    if (avformat_find_stream_info(format, nullptr) < 0)
        return nullptr;
    streams->videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (streams->videoIndex < 0)
        return nullptr;
    streams->video = openDecoder(format->streams[streams->videoIndex]);
    if (!streams->video || streams->video->width <= 0 || streams->video->height <= 0)
        return nullptr;
    // Naming the video stream makes FFmpeg prefer sound that belongs to the same program.
    streams->audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, streams->videoIndex, nullptr, 0);
    if (streams->audioIndex >= 0) {
        streams->audio = openDecoder(format->streams[streams->audioIndex]);
        SwrContext* resampler = nullptr;
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (streams->audio
            && swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, sampleRate, &streams->audio->ch_layout,
                                   streams->audio->sample_fmt, streams->audio->sample_rate, 0, nullptr) == 0
            && swr_init(resampler) == 0) {
            streams->resampler.reset(resampler);
        } else {
            // Sound that cannot be decoded or converted does not fail the open: with the index at
            // -1 the movie counts as silent and its sound packets are skipped.
            swr_free(&resampler);
            streams->audio.reset();
            streams->audioIndex = -1;
        }
    }
    return std::unique_ptr<MovieDecoder>(new MovieDecoder(std::move(streams)));
}

MovieDecoder::MovieDecoder(std::unique_ptr<Streams> streams)
    : streams_(std::move(streams))
{
    const AVFormatContext* format = streams_->format.get();
    // FFmpeg gives the duration in microseconds, so 2500000 becomes 2.5 seconds; an unknown one is
    // negative and becomes 0.
    duration_ = format->duration > 0 ? format->duration / double(AV_TIME_BASE) : 0;
    frameSize_ = QSize(streams_->video->width, streams_->video->height);
    // Started last, because run uses the streams and the other members at once.
    thread_ = std::thread([this] { run(); });
}

MovieDecoder::~MovieDecoder()
{
    {
        // Set under the lock, so the thread cannot miss it between testing its wait condition and
        // going to sleep. The join then lasts at most until the current packet is decoded.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

bool MovieDecoder::hasSound() const
{
    return streams_->audioIndex >= 0;
}

std::optional<MovieDecoder::Frame> MovieDecoder::peekFrame()
{
    // The thread only appends, so the frame seen here stays in front until popFrame or seek is
    // called.
    std::lock_guard lock(mutex_);
    if (frames_.empty())
        return std::nullopt;
    return frames_.front();
}

void MovieDecoder::popFrame()
{
    {
        std::lock_guard lock(mutex_);
        if (!frames_.empty())
            frames_.pop_front();
    }
    wake_.notify_all();
}

QByteArray MovieDecoder::takeSound(qint64 bytes)
{
    QByteArray taken;
    {
        std::lock_guard lock(mutex_);
        // Gives less when less is ready, down to nothing. Ask for multiples of 4 bytes, or the
        // next take begins in the middle of a stereo sample.
        taken = sound_.left(bytes);
        sound_.remove(0, taken.size());
    }
    wake_.notify_all();
    return taken;
}

bool MovieDecoder::atEnd()
{
    std::lock_guard lock(mutex_);
    // After a seek the queues are empty while ended_ may still be true from before; the pending
    // seek keeps that from passing for the end.
    return ended_ && frames_.empty() && sound_.isEmpty() && !seekTo_;
}

void MovieDecoder::seek(double seconds)
{
    {
        // Noting the time and emptying the queues under one lock keeps old data out: the thread
        // checks seekTo_ under the same lock before it appends. A second seek replaces one not yet
        // begun.
        std::lock_guard lock(mutex_);
        seekTo_ = seconds;
        frames_.clear();
        sound_.clear();
    }
    wake_.notify_all();
}

void MovieDecoder::run()
{
    for (;;) {
        std::optional<double> seekTo;
        {
            std::unique_lock lock(mutex_);
            // Once ended, the thread sleeps until a seek or the stop, however empty the queues
            // become.
            wake_.wait(lock, [this] {
                return stopping_ || seekTo_
                       || (!ended_ && frames_.size() < kFramesAhead && sound_.size() < kSoundAheadBytes);
            });
            if (stopping_)
                return;
            // Taken and ended_ cleared in one locked step, so atEnd cannot see the seek gone and
            // the old end still standing.
            seekTo = std::exchange(seekTo_, std::nullopt);
            if (seekTo)
                ended_ = false;
        }
        if (seekTo) {
            frameTarget_ = soundTarget_ = *seekTo;
            heldFrame_.reset();
        }
        if (seekTo) {
            const AVStream* stream = streams_->format->streams[streams_->videoIndex];
            const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
            // The reverse of secondsOf: 1.5 seconds at 1/90000 with a start of 9000 is 135000 +
            // 9000 = 144000.
            const auto target = int64_t(*seekTo / av_q2d(stream->time_base)) + start;
            av_seek_frame(streams_->format.get(), streams_->videoIndex, target, AVSEEK_FLAG_BACKWARD);
            // Flushing drops frames buffered from the old place and lets a decoder drained at the
            // end take packets again.
            avcodec_flush_buffers(streams_->video.get());
            if (streams_->audio)
                avcodec_flush_buffers(streams_->audio.get());
        }
        if (!decodeNext()) {
            std::lock_guard lock(mutex_);
            // A seek past the last frame shows that frame.
            if (heldFrame_ && !seekTo_)
                frames_.push_back(*heldFrame_);
            heldFrame_.reset();
            frameTarget_.reset();
            // If a seek came in meanwhile, this is harmless: atEnd still answers false, and the
            // next round clears it.
            ended_ = true;
        }
    }
}

// Reads one packet and queues what it decodes to; false at the end of the file.
bool MovieDecoder::decodeNext()
{
    Streams& s = *streams_;
    AVPacket* packet = s.packet.get();
    // A read error counts as the end of the file too.
    const bool more = av_read_frame(s.format.get(), packet) >= 0;
    AVCodecContext* codec = nullptr;
    if (more) {
        codec = packet->stream_index == s.videoIndex ? s.video.get()
                : packet->stream_index == s.audioIndex ? s.audio.get()
                                                        : nullptr;
        if (codec)
            avcodec_send_packet(codec, packet);
        // The decoder keeps its own reference to the data, so the packet can be released and used
        // again.
        av_packet_unref(packet);
        if (!codec)
            return true;
    } else {
        // Drain both decoders at the end.
        avcodec_send_packet(s.video.get(), nullptr);
        if (s.audio)
            avcodec_send_packet(s.audio.get(), nullptr);
    }
    // With a packet only the decoder it went to is emptied; at the end codec is null and both are.
    for (AVCodecContext* drained : {s.video.get(), s.audio.get()}) {
        if (!drained || (codec && drained != codec))
            continue;
        // One packet may yield no frame or several, so frames are taken until the decoder wants
        // more input.
        while (avcodec_receive_frame(drained, s.frame.get()) == 0) {
            AVFrame* frame = s.frame.get();
            if (drained == s.video.get()) {
                // Released first, so that reset does not free the context when the call leaves the
                // same pointer in place.
                SwsContext* scaler = s.scaler.release();
                const QImage image = MediaFile::rgbImage(frame, {}, &scaler);
                s.scaler.reset(scaler);
                if (!image.isNull())
                    queueFrame(secondsOf(s.format->streams[s.videoIndex], frame->best_effort_timestamp), image);
            } else {
                // An upper bound that includes samples the resampler still holds; the array is cut
                // to the converted count below.
                const int out = swr_get_out_samples(s.resampler.get(), frame->nb_samples);
                QByteArray samples(qsizetype(out) * channels * 2, Qt::Uninitialized);
                auto* data = reinterpret_cast<uint8_t*>(samples.data());
                const int converted = swr_convert(s.resampler.get(), &data, out,
                                                  const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
                if (converted > 0) {
                    samples.truncate(qsizetype(converted) * kBytesPerSample);
                    queueSound(secondsOf(s.format->streams[s.audioIndex], frame->best_effort_timestamp), samples);
                }
            }
            av_frame_unref(frame);
        }
    }
    return more;
}

void MovieDecoder::queueFrame(double time, const QImage& image)
{
    // For a seek to 1.02 with frames at 0.96, 1.00 and 1.04, the first is held, the second
    // replaces it, and the third ends the skipping: 1.00 and 1.04 are queued in that order.
    if (frameTarget_) {
        if (time <= *frameTarget_ + kTimeSlack) {
            heldFrame_ = Frame{time, image};
            return;
        }
        frameTarget_.reset();
    }
    std::lock_guard lock(mutex_);
    // The frame belongs to the place being left. A held frame is dropped when run takes up the
    // seek.
    if (seekTo_)
        return;
    if (heldFrame_)
        frames_.push_back(*std::exchange(heldFrame_, std::nullopt));
    frames_.push_back({time, image});
}

void MovieDecoder::queueSound(double time, QByteArray samples)
{
    if (soundTarget_) {
        // Rounded to whole samples before becoming bytes, so the channels stay aligned. With the
        // target at 1.0 and 1024 samples starting at 0.99, 480 samples or 1920 of 4096 bytes are
        // cut. A negative result means the sound begins after the target, and it is kept whole.
        const qint64 skipped = std::llround((*soundTarget_ - time) * sampleRate) * kBytesPerSample;
        if (skipped >= samples.size())
            return;
        if (skipped > 0)
            samples.remove(0, skipped);
        soundTarget_.reset();
    }
    std::lock_guard lock(mutex_);
    if (!seekTo_)
        sound_.append(samples);
}

} // namespace kivano
