#include "platform/media/VideoReencode.h"

#include "core/ExportPlan.h"
#include "platform/media/MovieWriter.h"

#include <QFile>
#include <algorithm>
#include <cmath>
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
    decoder.codec->thread_count = 0; // as many as there are cores
    return avcodec_open2(decoder.codec, codec, nullptr) >= 0;
}

// Keeps the frame on screen at the start and writes the frames inside the range, retimed.
class FrameTrimmer {
public:
    FrameTrimmer(MovieWriter& writer, const Job& job) : writer_(writer), job_(job) {}
    ~FrameTrimmer() { av_frame_free(&held_); }
    FrameTrimmer(const FrameTrimmer&) = delete;
    FrameTrimmer& operator=(const FrameTrimmer&) = delete;

    // False once the range is over (or writing failed).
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
        return writer_.writeVideo(frame, qint64(std::llround(at * kNanoseconds)));
    }
    MovieWriter& writer_;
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

struct Input {
    AVFormatContext* format = nullptr;
    ~Input() { avformat_close_input(&format); }
};

} // namespace

Outcome run(const Job& job, QString* error)
{
    Input input;
    if (avformat_open_input(&input.format, QFile::encodeName(job.from).constData(), nullptr, nullptr) < 0
        || avformat_find_stream_info(input.format, nullptr) < 0) {
        *error = QStringLiteral("unreadable movie");
        return Outcome::failed;
    }
    const int videoIndex = av_find_best_stream(input.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    Decoder video;
    if (videoIndex < 0 || !openDecoder(video, input.format->streams[videoIndex])) {
        *error = QStringLiteral("no video");
        return Outcome::failed;
    }
    std::vector<std::unique_ptr<Decoder>> sound;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    for (unsigned i = 0; job.sound && i < input.format->nb_streams; ++i) {
        if (input.format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        auto decoder = std::make_unique<Decoder>();
        if (!openDecoder(*decoder, input.format->streams[i])
            || swr_alloc_set_opts2(&decoder->resampler, &stereo, AV_SAMPLE_FMT_FLT, kRate, &decoder->codec->ch_layout,
                                   decoder->codec->sample_fmt, decoder->codec->sample_rate, 0, nullptr) < 0
            || swr_init(decoder->resampler) < 0)
            continue;
        sound.push_back(std::move(decoder));
    }

    MovieWriter::Config config;
    config.path = job.to;
    config.video = VideoEncoding::h264Settings(job.size.width(), job.size.height(), job.fps);
    if (!sound.empty())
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

    av_seek_frame(input.format, videoIndex,
                  (video.stream->start_time == AV_NOPTS_VALUE ? 0 : video.stream->start_time)
                      + int64_t(job.readFrom / av_q2d(video.stream->time_base)),
                  AVSEEK_FLAG_BACKWARD);
    FrameTrimmer frames(*writer, job);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = true;
    bool reading = true;
    while (ok && reading) {
        if (job.cancelled && job.cancelled->load())
            break;
        const bool more = av_read_frame(input.format, packet) >= 0;
        Decoder* decoder = nullptr;
        if (more && packet->stream_index == videoIndex)
            decoder = &video;
        for (auto& track : sound)
            if (more && packet->stream_index == track->stream->index)
                decoder = track.get();
        if (more && decoder)
            avcodec_send_packet(decoder->codec, packet);
        av_packet_unref(packet);
        if (!more) {
            avcodec_send_packet(video.codec, nullptr);
            for (auto& track : sound)
                avcodec_send_packet(track->codec, nullptr);
        }
        for (Decoder* drained : [&] {
                 std::vector<Decoder*> all{&video};
                 for (auto& track : sound)
                     all.push_back(track.get());
                 return all;
             }()) {
            if (more && drained != decoder)
                continue;
            while (ok && avcodec_receive_frame(drained->codec, frame) == 0) {
                if (drained == &video && !frames.finished())
                    ok = frames.take(frame, video.seconds(frame->best_effort_timestamp)) || frames.finished();
                else if (drained != &video && !drained->ended)
                    takeSound(*drained, frame, job);
                av_frame_unref(frame);
            }
        }
        const bool soundDone = std::all_of(sound.begin(), sound.end(), [](const auto& t) { return t->ended; });
        reading = more && !(frames.finished() && soundDone);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (job.cancelled && job.cancelled->load())
        return fail(Outcome::cancelled);
    ok = ok && frames.finish();
    if (ok && !sound.empty()) {
        // Every track mixed at its own volume, held within full scale.
        std::vector<float> mixed;
        for (const auto& track : sound) {
            mixed.resize(std::max(mixed.size(), track->samples.size()), 0.0f);
            for (size_t i = 0; i < track->samples.size(); ++i)
                mixed[i] = std::clamp(mixed[i] + track->samples[i], -1.0f, 1.0f);
        }
        ok = mixed.empty() || writer->writeAudio(0, mixed.data(), int(mixed.size() / 2));
    }
    ok = ok && writer->finish(qint64(std::llround((job.end - job.start) * kNanoseconds)));
    if (!ok)
        return fail(Outcome::failed);
    return Outcome::written;
}

} // namespace kivano::VideoReencode
