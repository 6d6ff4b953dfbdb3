/*
 * Connects libavformat, libswscale and the AAC encoder to the program's own files and pictures. An
 * output's bytes go from the muxer through the callbacks writePacket and seek to a file
 * descriptor, whose Sink travels as the I/O context's opaque pointer from openOutput until
 * closeOutput deletes it. PacketCopier sits before such an output and holds one packet per stream,
 * so finish must run after the last write and before the output is closed. Failures come back as
 * libav codes, as text or, from closeOutput, in errno.
 */
#include "platform/media/MediaFile.h"

#include "platform/files/FileFaults.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace kivano::MediaFile {

namespace {

constexpr int kBufferSize = 256 * 1024;

// State shared by the callbacks of one output. `written` adds up the bytes sent, so a part
// rewritten after a seek counts again and the total can exceed the file's size.
struct Sink {
    int fd = -1;
    qint64 written = 0;
    std::optional<qint64> limit;
};

int writePacket(void* opaque, uint8_t* data, int size)
{
    Sink* sink = static_cast<Sink*>(opaque);
    // The limit is tested before anything goes out, so a block that would cross it is refused
    // whole: with 900 bytes written and a limit of 1000, a block of 200 fails and none of it
    // reaches the file.
    if (sink->limit && sink->written + size > *sink->limit)
        return AVERROR(ENOSPC);
    int done = 0;
    // write() may take less than it is given, so the loop goes on from `done`; an interrupted call
    // is repeated, not reported.
    while (done < size) {
        const qint64 allowed = FileFaults::allowedWrite(size - done);
        if (allowed < 0)
            return AVERROR(errno);
        const ssize_t n = ::write(sink->fd, data + done, size_t(allowed));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return AVERROR(errno);
        }
        done += int(n);
    }
    sink->written += size;
    return size;
}

int64_t seek(void* opaque, int64_t offset, int whence)
{
    Sink* sink = static_cast<Sink*>(opaque);
    // Here libavformat asks for the file's size, not for a move: the position is put back after
    // the end was measured, or the next write would land at the end.
    if (whence == AVSEEK_SIZE) {
        const off_t here = ::lseek(sink->fd, 0, SEEK_CUR);
        const off_t end = ::lseek(sink->fd, 0, SEEK_END);
        ::lseek(sink->fd, here, SEEK_SET);
        return end;
    }
    // AVSEEK_FORCE is libavformat's own flag and unknown to lseek, so it is masked off.
    const off_t at = ::lseek(sink->fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

} // namespace

QString errorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

QImage rgbImage(const AVFrame* frame, QSize size, SwsContext** scaler)
{
    if (size.isEmpty())
        size = QSize(frame->width, frame->height);
    SwsContext* own = nullptr;
    // With a caller's `scaler` the context is reused while sizes and format stay the same and
    // replaced when they change; without one, `own` holds it for this call and is freed below.
    SwsContext** context = scaler ? scaler : &own;
    *context = sws_getCachedContext(*context, frame->width, frame->height, AVPixelFormat(frame->format), size.width(),
                                    size.height(), AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    // libswscale's vector code writes up to 32 bytes past a row whose width is not a multiple of
    // 16: it converts into a frame with padded rows and extra ones, copied out into the picture.
    AVFrame* rgb = *context ? av_frame_alloc() : nullptr;
    QImage image;
    if (rgb) {
        rgb->format = AV_PIX_FMT_BGRA;
        rgb->width = size.width();
        rgb->height = size.height();
    }
    if (rgb && av_frame_get_buffer(rgb, 0) >= 0) {
        // Honour the movie's own matrix and range; RGB out is full range.
        const int colorspace = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
        // Set on each call, since a cached context may have served a frame of another matrix or
        // range. Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point, for contrast and
        // saturation leave the colours as they are.
        sws_setColorspaceDetails(*context, sws_getCoefficients(colorspace), frame->color_range == AVCOL_RANGE_JPEG,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
        sws_scale(*context, frame->data, frame->linesize, 0, frame->height, rgb->data, rgb->linesize);
        image = QImage(size, QImage::Format_RGB32);
        // Copied row by row because the padded frame's rows are longer than the picture's.
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(image.scanLine(y), rgb->data[0] + qsizetype(y) * rgb->linesize[0], size_t(size.width()) * 4);
    }
    av_frame_free(&rgb);
    sws_freeContext(own);
    return image;
}

AVFormatContext* openOutput(const QString& path, std::optional<qint64> byteLimit, QString* error)
{
    // O_EXCL makes an existing path an error, so no file is ever overwritten here.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return nullptr;
    }
    AVFormatContext* context = nullptr;
    const int made = avformat_alloc_output_context2(&context, nullptr, "mp4", nullptr);
    // libavformat may free or replace this buffer itself, so it has to come from av_malloc.
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    auto* sink = new Sink{fd, 0, byteLimit};
    AVIOContext* io = buffer ? avio_alloc_context(buffer, kBufferSize, 1, sink, nullptr, writePacket, seek) : nullptr;
    if (made < 0 || !io) {
        *error = made < 0 ? errorText(made) : QStringLiteral("out of memory");
        if (io)
            avio_context_free(&io);
        else
            av_free(buffer);
        avformat_free_context(context);
        delete sink;
        ::close(fd);
        return nullptr;
    }
    io->seekable = AVIO_SEEKABLE_NORMAL;
    context->pb = io;
    // Tells libavformat that the I/O context is ours; closeOutput frees it.
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->url = av_strdup(QFile::encodeName(path).constData());
    return context;
}

PacketCopier::PacketCopier(AVFormatContext* output)
    : output_(output)
{
}

PacketCopier::~PacketCopier()
{
    // Packets remain here only when finish was not called; they are freed unwritten.
    for (auto& [stream, packet] : held_)
        av_packet_free(&packet);
}

// Fills in a missing duration from the next packet's time: pts 3000 followed by 4500 gives 1500.
// Where the next pts is not later, as with reordered frames, it becomes one tick.
int PacketCopier::send(AVPacket* packet, qint64 nextPts)
{
    if (packet->duration <= 0)
        packet->duration = std::max<qint64>(1, nextPts - packet->pts);
    return av_interleaved_write_frame(output_, packet);
}

// Sends the stream's previous packet and keeps this one in its place, so an error returned here
// belongs to the packet before. The caller's packet is left blank.
int PacketCopier::write(AVPacket* packet)
{
    AVPacket*& held = held_[packet->stream_index];
    int result = 0;
    if (held)
        result = send(held, packet->pts);
    else
        held = av_packet_alloc();
    // Sending has left `held` blank, so the same packet object can take the new data.
    av_packet_move_ref(held, packet);
    return result;
}

int PacketCopier::finish(double endSeconds)
{
    int result = 0;
    for (auto& [stream, packet] : held_) {
        const AVRational base = output_->streams[stream]->time_base;
        // The end in the stream's own ticks: 2.5 seconds at a time base of 1/90000 is 225000.
        const qint64 end = qint64(endSeconds * base.den / base.num);
        // A movie read back gives its last frame a nominal length; the picture lasts to the end.
        if (output_->streams[stream]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && packet->pts != AV_NOPTS_VALUE)
            packet->duration = std::max<qint64>(packet->duration, end - packet->pts);
        const int sent = send(packet, end);
        // The first error is kept, but the remaining streams are still sent and their packets
        // freed.
        result = result < 0 ? result : sent;
        av_packet_free(&packet);
    }
    held_.clear();
    return result;
}

// The order matters: the flush pushes out buffered bytes and may itself set the I/O error, then
// the sync confirms them on disk, and only then are buffer, descriptor and sink released. A null
// context counts as success.
bool closeOutput(AVFormatContext* context)
{
    if (!context)
        return true;
    bool written = true;
    int error = 0;
    if (AVIOContext* io = context->pb) {
        avio_flush(io);
        auto* sink = static_cast<Sink*>(io->opaque);
        written = io->error >= 0 && !FileFaults::fails(FileFaults::Step::sync) && ::fsync(sink->fd) == 0;
        // Saved now because the freeing and closing below can change errno.
        error = io->error < 0 ? AVUNERROR(io->error) : errno;
        // Freed through the context, since libavformat may have exchanged the buffer allocated at
        // opening.
        av_freep(&io->buffer);
        avio_context_free(&io);
        ::close(sink->fd);
        delete sink;
    }
    context->pb = nullptr;
    avformat_free_context(context);
    if (!written)
        errno = error;
    return written;
}

AVCodecContext* openAacEncoder(const VideoEncoding::AacSettings& settings, bool globalHeader, int* error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!encoder) {
        *error = codec ? AVERROR(ENOMEM) : AVERROR_ENCODER_NOT_FOUND;
        return nullptr;
    }
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->sample_rate = settings.sampleRate;
    av_channel_layout_default(&encoder->ch_layout, settings.channels);
    encoder->bit_rate = settings.bitRate;
    // One tick is one sample, so timestamps given to the encoder count samples.
    encoder->time_base = AVRational{1, settings.sampleRate};
    if (globalHeader)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int opened = avcodec_open2(encoder, codec, nullptr); opened < 0) {
        *error = opened;
        // This also nulls the pointer, so the return below reports the failure.
        avcodec_free_context(&encoder);
    }
    return encoder;
}

AVFrame* aacFrame(const AVCodecContext* encoder)
{
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->format = AV_SAMPLE_FMT_FLTP;
    // The frame size is known only once the encoder is open, so this needs one from
    // openAacEncoder.
    frame->nb_samples = encoder->frame_size;
    frame->sample_rate = encoder->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0)
        av_frame_free(&frame);
    return frame;
}

} // namespace kivano::MediaFile
