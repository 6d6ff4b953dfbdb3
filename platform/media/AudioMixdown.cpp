/*
 * Folds the sound tracks of a movie into one stereo AAC track and copies its first video stream
 * without encoding it again. mixIfNeeded writes the result to a temporary file and puts it in
 * place of the movie only when every step succeeded. In run, video packets go to the copier and
 * sound packets through decode into the `pending` samples of their Source; mix adds these up along
 * one shared position, `mixed`, and drainEncoder writes what the encoder gives back.
 */
#include "platform/media/AudioMixdown.h"

#include "core/recording/VideoEncoding.h"
#include "platform/files/SafeFile.h"
#include "platform/media/MediaFile.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <deque>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace kivano::AudioMixdown {

namespace {

constexpr int kRate = VideoEncoding::kAudioSampleRate;
// openSources and mix are written for a left and a right channel, so this value cannot change
// alone.
constexpr int kChannels = 2;

// One sound track of the source, decoded to interleaved stereo float at 48 kHz.
struct Source {
    AVStream* stream = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    std::deque<float> pending; // samples from `next` on
    qint64 next = -1;          // frame index of pending.front(); -1 before the first frame
    // Set by run once the file is read; an ended track no longer holds back `ready` in mix.
    bool ended = false;

    // Both calls accept null, so a Source given up halfway through openSources is released as
    // well.
    ~Source()
    {
        avcodec_free_context(&decoder);
        swr_free(&resampler);
    }
};

struct Mixdown {
    AVFormatContext* input = nullptr;
    AVFormatContext* output = nullptr;
    AVStream* videoIn = nullptr;
    AVStream* videoOut = nullptr;
    AVStream* audioOut = nullptr;
    AVCodecContext* encoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    std::vector<std::unique_ptr<Source>> sources;
    std::unique_ptr<MediaFile::PacketCopier> copier;
    qint64 mixed = 0; // frames written to the encoder
    QString error;

    ~Mixdown()
    {
        // The copier was made over `output`, so it goes before the output is closed.
        copier.reset();
        sources.clear();
        avcodec_free_context(&encoder);
        av_frame_free(&frame);
        av_packet_free(&packet);
        MediaFile::closeOutput(output);
        avformat_close_input(&input);
    }

    // Passes zero and positive codes, since some calls return a count. Only the first failure is
    // kept, so that a later one caused by it does not hide the reason.
    bool check(int code, const char* what)
    {
        if (code >= 0)
            return true;
        if (error.isEmpty())
            error = QStringLiteral("%1: %2").arg(QString::fromLatin1(what), MediaFile::errorText(code));
        return false;
    }

    bool openSources();
    bool openOutput(const QString& path, std::optional<qint64> byteLimit);
    bool decode(Source& source, AVPacket* packet);
    bool drainEncoder();
    bool mix(bool flush);
    bool run();
};

bool Mixdown::openSources()
{
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = input->streams[i];
        // Later video streams are not kept; their packets match nothing in run and are dropped.
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !videoIn)
            videoIn = stream;
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        auto source = std::make_unique<Source>();
        source->stream = stream;
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        source->decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!source->decoder || !check(avcodec_parameters_to_context(source->decoder, stream->codecpar), "decoder")
            || !check(avcodec_open2(source->decoder, codec, nullptr), "decoder"))
            return false;
        // One resampler changes rate, sample format and channel layout together, so mix can add
        // samples of unlike tracks directly. It is set up from the opened decoder, which by then
        // knows its sample format.
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (!check(swr_alloc_set_opts2(&source->resampler, &stereo, AV_SAMPLE_FMT_FLT, kRate,
                                       &source->decoder->ch_layout, source->decoder->sample_fmt,
                                       source->decoder->sample_rate, 0, nullptr),
                   "resampler")
            || !check(swr_init(source->resampler), "resampler"))
            return false;
        sources.push_back(std::move(source));
    }
    return true;
}

bool Mixdown::openOutput(const QString& path, std::optional<qint64> byteLimit)
{
    output = MediaFile::openOutput(path, byteLimit, &error);
    if (!output)
        return false;
    videoOut = avformat_new_stream(output, nullptr);
    avcodec_parameters_copy(videoOut->codecpar, videoIn->codecpar);
    // Zero lets the muxer choose a tag valid for its own container; the source's tag may not be.
    videoOut->codecpar->codec_tag = 0;
    videoOut->time_base = videoIn->time_base;
    const VideoEncoding::AacSettings settings = VideoEncoding::aacSettings(kChannels);
    int opened = 0;
    encoder = MediaFile::openAacEncoder(settings, true, &opened);
    if (!check(encoder ? 0 : opened, "AAC encoder"))
        return false;
    audioOut = avformat_new_stream(output, nullptr);
    avcodec_parameters_from_context(audioOut->codecpar, encoder);
    audioOut->time_base = encoder->time_base;
    frame = MediaFile::aacFrame(encoder);
    if (!check(frame ? 0 : AVERROR(ENOMEM), "frame"))
        return false;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    // Both streams must exist by now. Writing the header may change their time bases, which is why
    // run and drainEncoder read them afresh for each packet.
    const int written = avformat_write_header(output, &options);
    copier = std::make_unique<MediaFile::PacketCopier>(output);
    av_dict_free(&options);
    return check(written, "header");
}

// A null `input` flushes the decoder, which then gives out the frames it was still holding.
bool Mixdown::decode(Source& source, AVPacket* input)
{
    if (!check(avcodec_send_packet(source.decoder, input), "decoding") && input)
        return false;
    AVFrame* decoded = av_frame_alloc();
    bool ok = true;
    while (ok && avcodec_receive_frame(source.decoder, decoded) >= 0) {
        // Only the first time stamp places the track; later samples follow on end to end.
        if (source.next < 0) {
            // A track that starts late is placed by its first time stamp.
            const int64_t pts = decoded->best_effort_timestamp;
            // A first stamp of 500 in units of 1/1000 second becomes frame 24000 at 48 kHz.
            source.next = pts == AV_NOPTS_VALUE ? 0 : av_rescale_q(pts, source.stream->time_base, AVRational{1, kRate});
            // Frames before `mixed` are already encoded, so a track cannot start earlier than
            // that.
            source.next = std::max<qint64>(source.next, mixed);
        }
        // An upper bound that includes samples the resampler still holds; `n` below is the real
        // count, and only that many frames are appended.
        const int room = swr_get_out_samples(source.resampler, decoded->nb_samples);
        std::vector<float> out(size_t(std::max(0, room)) * kChannels);
        uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
        const int n = swr_convert(source.resampler, planes, room, const_cast<const uint8_t**>(decoded->extended_data),
                                  decoded->nb_samples);
        ok = check(n, "resampling");
        if (ok)
            source.pending.insert(source.pending.end(), out.begin(), out.begin() + n * kChannels);
    }
    av_frame_free(&decoded);
    return ok;
}

bool Mixdown::drainEncoder()
{
    for (;;) {
        // This reuses the packet that run read from the movie, so mix may run only after decode
        // has handed that packet to the decoder.
        const int r = avcodec_receive_packet(encoder, packet);
        // EAGAIN means the encoder wants more sound, EOF that it is fully drained; neither is an
        // error.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (!check(r, "encoding"))
            return false;
        av_packet_rescale_ts(packet, encoder->time_base, audioOut->time_base);
        packet->stream_index = audioOut->index;
        // The call takes over the packet's data and leaves it blank, so there is nothing to
        // release here.
        if (!check(av_interleaved_write_frame(output, packet), "writing"))
            return false;
    }
}

// Encodes every whole frame that all unfinished tracks have reached; with `flush`, the rest.
bool Mixdown::mix(bool flush)
{
    const int size = encoder->frame_size;
    for (;;) {
        // `ready` is the position all unfinished tracks have reached, `longest` the end of the
        // furthest one. With 1024-sample frames, `mixed` at 2048 and tracks ending at 3072 and
        // 3500, `ready` is 3072: one frame is encoded, then the count is 0 and the loop ends.
        qint64 ready = std::numeric_limits<qint64>::max();
        qint64 longest = mixed;
        for (const auto& s : sources) {
            const qint64 end = (s->next < 0 ? mixed : s->next) + qint64(s->pending.size() / kChannels);
            longest = std::max(longest, end);
            // A track still without a first frame holds `ready` at `mixed`, because where its
            // sound begins is not known yet.
            if (!s->ended)
                ready = std::min(ready, s->next < 0 ? mixed : end);
        }
        if (flush)
            ready = longest;
        // The minimum is taken in 64 bits before the cast, so a large distance cannot overflow the
        // int.
        const int count = int(std::min<qint64>(size, ready - mixed));
        // The encoder accepts a short frame only as the last one, so a partial frame waits for
        // more samples or the flush.
        if (count <= 0 || (!flush && count < size))
            return true;
        // The encoder may still refer to the buffers of the previous frame; they are replaced in
        // that case rather than overwritten.
        if (!check(av_frame_make_writable(frame), "frame"))
            return false;
        auto* left = reinterpret_cast<float*>(frame->data[0]);
        auto* right = reinterpret_cast<float*>(frame->data[1]);
        // Starting from silence covers the stretches where a track has not begun or is already
        // over.
        std::fill(left, left + count, 0.0f);
        std::fill(right, right + count, 0.0f);
        for (auto& s : sources) {
            for (int i = 0; i < count; ++i) {
                const qint64 at = mixed + i;
                // A track starting at frame 24000 is skipped at 23999; at 24000 its first pair is
                // used and `next` moves to 24001, in step with `at`.
                if (s->next < 0 || at < s->next || s->pending.empty())
                    continue;
                left[i] += s->pending[0];
                right[i] += s->pending[1];
                s->pending.erase(s->pending.begin(), s->pending.begin() + kChannels);
                ++s->next;
            }
        }
        // Sums can leave the valid range: 0.7 and 0.6 make 1.3, which is cut to 1.0.
        for (int i = 0; i < count; ++i) {
            left[i] = std::clamp(left[i], -1.0f, 1.0f);
            right[i] = std::clamp(right[i], -1.0f, 1.0f);
        }
        frame->nb_samples = count;
        frame->pts = mixed;
        mixed += count;
        if (!check(avcodec_send_frame(encoder, frame), "encoding") || !drainEncoder())
            return false;
    }
}

bool Mixdown::run()
{
    bool ok = true;
    while (ok) {
        if (av_read_frame(input, packet) < 0)
            break;
        if (packet->stream_index == videoIn->index) {
            av_packet_rescale_ts(packet, videoIn->time_base, videoOut->time_base);
            packet->stream_index = videoOut->index;
            // The byte position in the source means nothing in the new file.
            packet->pos = -1;
            ok = check(copier->write(packet), "writing");
        } else {
            for (auto& s : sources)
                if (s->stream->index == packet->stream_index)
                    ok = decode(*s, packet) && mix(false);
        }
        av_packet_unref(packet);
    }
    // Every decoder is emptied before the final mix; otherwise that mix would run past a track
    // whose last samples were still to come.
    for (auto& s : sources) {
        ok = ok && decode(*s, nullptr);
        s->ended = true;
    }
    // The null frame makes the encoder release the packets it has delayed, and they must be
    // written before the trailer.
    ok = ok && mix(true) && check(avcodec_send_frame(encoder, nullptr), "encoding") && drainEncoder();
    // The duration is in microseconds, so 2500000 is passed on as 2.5 seconds.
    ok = ok && check(copier->finish(double(input->duration) / AV_TIME_BASE), "writing");
    ok = ok && check(av_write_trailer(output), "finishing");
    // Output is buffered, so a failed write may show only in the I/O context after the calls
    // themselves have returned.
    return ok && check(output->pb->error, "writing");
}

} // namespace

// Returns nothing both when the mix is in place and when none was needed; a string is the reason
// for a failure.
std::optional<QString> mixIfNeeded(const QString& path, std::optional<qint64> byteLimit)
{
    Mixdown mixdown;
    if (avformat_open_input(&mixdown.input, QFile::encodeName(path).constData(), nullptr, nullptr) < 0
        || avformat_find_stream_info(mixdown.input, nullptr) < 0)
        return QStringLiteral("unreadable movie");
    int audio = 0;
    for (unsigned i = 0; i < mixdown.input->nb_streams; ++i)
        audio += mixdown.input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    if (audio < 2)
        return std::nullopt;
    if (!mixdown.openSources())
        return mixdown.error;
    if (!mixdown.videoIn)
        return std::nullopt;
    // Beside the movie, so both names lie on one file system; the random part keeps two runs
    // apart.
    const QString temporary = QFileInfo(path).absolutePath() + QStringLiteral("/.mix-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mp4");
    mixdown.packet = av_packet_alloc();
    const bool ok = mixdown.openOutput(temporary, byteLimit) && mixdown.run();
    mixdown.copier.reset();
    // Closed here rather than by the destructor, because the result decides whether the movie may
    // be replaced.
    const bool closed = MediaFile::closeOutput(mixdown.output);
    // Keeps the destructor from closing the same output twice.
    mixdown.output = nullptr;
    // The mixed copy, synced as it was closed, replaces the only one.
    if (ok && closed && SafeFile::replace(temporary, path))
        return std::nullopt;
    QFile::remove(temporary);
    // The text is still empty when the mixing went well but closing or replacing did not.
    return mixdown.error.isEmpty() ? QStringLiteral("could not replace the recording") : mixdown.error;
}

} // namespace kivano::AudioMixdown
