#include "platform/media/VideoReencode.h"

#include "core/recording/ExportPlan.h"
#include "platform/media/CutHandover.h"
#include "platform/media/MovieWriter.h"

#include <QFile>
#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace kivano::VideoReencode {

namespace {

constexpr int kRate = 48000;
constexpr qint64 kNanoseconds = 1'000'000'000;
// Pieces decoded ahead of the encoder: enough to keep the decoder busy while a picture encodes.
constexpr size_t kPiecesAhead = 8;
// The reading thread's niceness: it decodes ahead while the encoder works on one core and gives
// way while the encoder's threads have every core busy.
constexpr int kReadingNiceness = 5;

struct Decoder {
    AVStream* stream = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    std::vector<float> samples; // stereo, interleaved, from the cut's start
    bool ended = false;

    ~Decoder()
    {
        swr_free(&resampler);
        avcodec_free_context(&codec);
    }
    double seconds(int64_t pts) const
    {
        const int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
        return (pts == AV_NOPTS_VALUE ? 0 : pts - start) * av_q2d(stream->time_base);
    }
};

bool openDecoder(Decoder& decoder, AVStream* stream)
{
    decoder.stream = stream;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    decoder.codec = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder.codec || avcodec_parameters_to_context(decoder.codec, stream->codecpar) < 0)
        return false;
    // Decoding runs on the reading thread alone, ahead of the encoder: more threads would only
    // take cores from the encoder's.
    decoder.codec->thread_count = 1;
    return avcodec_open2(decoder.codec, codec, nullptr) >= 0;
}

// Keeps the frame on screen at the start and hands on the frames inside the range, retimed.
class FrameTrimmer {
public:
    FrameTrimmer(CutHandover& handover, const Job& job) : handover_(handover), job_(job) {}
    ~FrameTrimmer() { av_frame_free(&held_); }
    FrameTrimmer(const FrameTrimmer&) = delete;
    FrameTrimmer& operator=(const FrameTrimmer&) = delete;

    // False once the range is over (or handing on failed).
    bool take(const AVFrame* frame, double time)
    {
        if (time >= job_.end - 1e-9) {
            finished_ = true;
            return false;
        }
        if (time <= job_.start + 1e-9) {
            av_frame_unref(held_);
            return av_frame_ref(held_, frame) >= 0;
        }
        if (held_->buf[0] && !place(held_, 0))
            return false;
        av_frame_unref(held_);
        if (!place(frame, emitted_ ? time - job_.start : 0))
            return false;
        if (job_.progress)
            job_.progress((time - job_.start) / std::max(job_.end - job_.start, 0.001));
        return true;
    }
    // A range inside one long frame: that frame alone.
    bool finish() { return !held_->buf[0] || place(held_, 0); }
    bool finished() const { return finished_; }

private:
    bool place(const AVFrame* frame, double at)
    {
        emitted_ = true;
        CutPiece piece;
        piece.picture.reset(av_frame_clone(frame));
        piece.time = qint64(std::llround(at * kNanoseconds));
        return piece.picture && handover_.put(std::move(piece));
    }
    CutHandover& handover_;
    const Job& job_;
    AVFrame* held_ = av_frame_alloc();
    bool emitted_ = false;
    bool finished_ = false;
};

// Resamples a decoded buffer to stereo and places the part inside the range.
void takeSound(Decoder& decoder, const AVFrame* frame, const Job& job)
{
    const int room = swr_get_out_samples(decoder.resampler, frame->nb_samples);
    std::vector<float> stereo(size_t(std::max(0, room)) * 2);
    auto* out = reinterpret_cast<uint8_t*>(stereo.data());
    const int n = swr_convert(decoder.resampler, &out, room, const_cast<const uint8_t**>(frame->extended_data),
                              frame->nb_samples);
    if (n <= 0)
        return;
    const double time = decoder.seconds(frame->best_effort_timestamp);
    const ExportPlan::SoundCut cut = ExportPlan::cutSound(time, n, kRate, job.start, job.end);
    if (cut.kind == ExportPlan::SoundCut::Kind::end) {
        decoder.ended = true;
        return;
    }
    if (cut.kind == ExportPlan::SoundCut::Kind::skip)
        return;
    const auto at = size_t(std::max<qint64>(0, std::llround(cut.time * kRate))) * 2;
    const size_t count = size_t(cut.to - cut.from) * 2;
    if (decoder.samples.size() < at + count)
        decoder.samples.resize(at + count, 0.0f);
    std::copy_n(stereo.begin() + cut.from * 2, count, decoder.samples.begin() + ptrdiff_t(at));
}

using SoundTracks = std::vector<std::unique_ptr<Decoder>>;

// Mixes the tracks, each at its own volume and held within full scale, as their sound settles.
// A track still reading may yet place a buffer a little behind what it holds, so it settles only
// up to a second behind its end; all of it once reading is over.
class SoundMix {
public:
    std::vector<float> settled(const SoundTracks& tracks, bool readingOver)
    {
        size_t upTo = 0;
        size_t reading = SIZE_MAX;
        for (const auto& track : tracks) {
            upTo = std::max(upTo, track->samples.size());
            if (!readingOver && !track->ended)
                reading = std::min(reading, track->samples.size() - std::min(track->samples.size(), kSettling));
        }
        upTo = std::min(upTo, reading);
        if (upTo <= mixed_ || (!readingOver && upTo - mixed_ < kBatch))
            return {};
        std::vector<float> mixed(upTo - mixed_, 0.0f);
        for (const auto& track : tracks)
            for (size_t i = mixed_; i < std::min(upTo, track->samples.size()); ++i)
                mixed[i - mixed_] = std::clamp(mixed[i - mixed_] + track->samples[i], -1.0f, 1.0f);
        mixed_ = upTo;
        return mixed;
    }

private:
    static constexpr size_t kSettling = size_t(kRate) * 2;
    static constexpr size_t kBatch = size_t(kRate) / 5 * 2;
    size_t mixed_ = 0;
};

struct Input {
    AVFormatContext* format = nullptr;
    ~Input() { avformat_close_input(&format); }
};

// The opened movie: its video decoder and a decoder for each sound track the cut keeps.
struct Source {
    Input input;
    int videoIndex = -1;
    Decoder video;
    SoundTracks sound;
};

bool open(Source& source, const Job& job, QString* error)
{
    AVFormatContext*& format = source.input.format;
    if (avformat_open_input(&format, QFile::encodeName(job.from).constData(), nullptr, nullptr) < 0
        || avformat_find_stream_info(format, nullptr) < 0) {
        *error = QStringLiteral("unreadable movie");
        return false;
    }
    source.videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (source.videoIndex < 0 || !openDecoder(source.video, format->streams[source.videoIndex])) {
        *error = QStringLiteral("no video");
        return false;
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    for (unsigned i = 0; job.sound && i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        auto decoder = std::make_unique<Decoder>();
        if (!openDecoder(*decoder, format->streams[i])
            || swr_alloc_set_opts2(&decoder->resampler, &stereo, AV_SAMPLE_FMT_FLT, kRate, &decoder->codec->ch_layout,
                                   decoder->codec->sample_fmt, decoder->codec->sample_rate, 0, nullptr) < 0
            || swr_init(decoder->resampler) < 0)
            continue;
        source.sound.push_back(std::move(decoder));
    }
    return true;
}

// Demuxes, decodes and trims the cut, checking for cancellation at every packet, and hands the
// pictures and the mixed sound over in the order they are written. False when handing over
// failed; the hand-over is closed in any case.
bool read(Source& source, const Job& job, CutHandover& handover)
{
    AVFormatContext* format = source.input.format;
    Decoder& video = source.video;
    av_seek_frame(format, source.videoIndex,
                  (video.stream->start_time == AV_NOPTS_VALUE ? 0 : video.stream->start_time)
                      + int64_t(job.readFrom / av_q2d(video.stream->time_base)),
                  AVSEEK_FLAG_BACKWARD);
    FrameTrimmer frames(handover, job);
    SoundMix mix;
    auto handSound = [&](bool readingOver) {
        std::vector<float> mixed = mix.settled(source.sound, readingOver);
        return mixed.empty() || handover.put(CutPiece{{}, 0, std::move(mixed)});
    };
    std::vector<Decoder*> decoders{&video};
    for (auto& track : source.sound)
        decoders.push_back(track.get());
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = packet && frame;
    bool reading = true;
    while (ok && reading) {
        if (job.cancelled && job.cancelled->load())
            break;
        const bool more = av_read_frame(format, packet) >= 0;
        const auto decoder = more ? std::find_if(decoders.begin(), decoders.end(),
                                                 [&](Decoder* d) { return d->stream->index == packet->stream_index; })
                                  : decoders.end();
        if (decoder != decoders.end())
            avcodec_send_packet((*decoder)->codec, packet);
        av_packet_unref(packet);
        if (!more)
            for (Decoder* d : decoders)
                avcodec_send_packet(d->codec, nullptr);
        for (Decoder* drained : decoders) {
            if (more && (decoder == decoders.end() || drained != *decoder))
                continue;
            while (ok && avcodec_receive_frame(drained->codec, frame) == 0) {
                if (drained == &video && !frames.finished())
                    ok = frames.take(frame, video.seconds(frame->best_effort_timestamp)) || frames.finished();
                else if (drained != &video && !drained->ended)
                    takeSound(*drained, frame, job);
                av_frame_unref(frame);
            }
            if (ok && drained != &video)
                ok = handSound(false);
        }
        const bool soundDone = std::all_of(source.sound.begin(), source.sound.end(), [](const auto& t) { return t->ended; });
        reading = more && !(frames.finished() && soundDone);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (ok && !(job.cancelled && job.cancelled->load()))
        ok = frames.finish() && handSound(true);
    handover.close();
    return ok;
}

} // namespace

Outcome run(const Job& job, QString* error)
{
    Source source;
    if (!open(source, job, error))
        return Outcome::failed;

    MovieWriter::Config config;
    config.path = job.to;
    config.video = VideoEncoding::h264Settings(job.size.width(), job.size.height(), job.fps);
    if (!source.sound.empty())
        config.audio = {VideoEncoding::aacSettings(2)};
    config.fragmented = false;
    config.byteLimit = job.byteLimit;
    std::unique_ptr<MovieWriter> writer = MovieWriter::open(config, error);
    if (!writer)
        return Outcome::failed;
    auto fail = [&](Outcome outcome) {
        if (outcome == Outcome::failed && error->isEmpty())
            *error = writer->error();
        writer.reset();
        QFile::remove(job.to);
        return outcome;
    };

    // Decoding runs on its own thread a few pictures ahead; this one encodes and writes.
    CutHandover handover(kPiecesAhead);
    bool readingOk = false;
    std::thread reading([&] {
        setpriority(PRIO_PROCESS, id_t(gettid()), kReadingNiceness);
        readingOk = read(source, job, handover);
    });
    bool ok = true;
    while (std::optional<CutPiece> piece = handover.take()) {
        ok = piece->picture ? writer->writeVideo(piece->picture.get(), piece->time)
                            : writer->writeAudio(0, piece->sound.data(), int(piece->sound.size() / 2));
        if (!ok) {
            handover.stop();
            break;
        }
    }
    reading.join();
    if (job.cancelled && job.cancelled->load())
        return fail(Outcome::cancelled);
    if (ok && !readingOk)
        *error = QStringLiteral("out of memory");
    ok = ok && readingOk && writer->finish(qint64(std::llround((job.end - job.start) * kNanoseconds)));
    if (!ok)
        return fail(Outcome::failed);
    return Outcome::written;
}

} // namespace kivano::VideoReencode
