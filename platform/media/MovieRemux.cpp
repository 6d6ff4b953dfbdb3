#include "platform/media/MovieRemux.h"

#include "platform/media/MediaFile.h"

#include <QFile>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace kivano::MovieRemux {

namespace {

bool copy(AVFormatContext* input, AVFormatContext* output, QString* error)
{
    std::vector<int> map(input->nb_streams, -1);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* p = input->streams[i]->codecpar;
        if (p->codec_type != AVMEDIA_TYPE_VIDEO && p->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream* stream = avformat_new_stream(output, nullptr);
        avcodec_parameters_copy(stream->codecpar, p);
        stream->codecpar->codec_tag = 0;
        stream->time_base = input->streams[i]->time_base;
        map[i] = stream->index;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    int r = avformat_write_header(output, &options);
    av_dict_free(&options);
    AVPacket* packet = av_packet_alloc();
    MediaFile::PacketCopier copier(output);
    while (r >= 0) {
        if (av_read_frame(input, packet) < 0)
            break;
        const int target = map[size_t(packet->stream_index)];
        if (target >= 0) {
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
        r = copier.finish(double(input->duration) / AV_TIME_BASE);
    if (r >= 0)
        r = av_write_trailer(output);
    if (r >= 0 && output->pb->error < 0)
        r = output->pb->error;
    if (r < 0)
        *error = MediaFile::errorText(r);
    return r >= 0;
}

} // namespace

bool faststart(const QString& from, const QString& to, QString* error, std::optional<qint64> byteLimit)
{
    AVFormatContext* input = nullptr;
    if (const int r = avformat_open_input(&input, QFile::encodeName(from).constData(), nullptr, nullptr); r < 0) {
        *error = MediaFile::errorText(r);
        return false;
    }
    bool ok = avformat_find_stream_info(input, nullptr) >= 0;
    if (!ok)
        *error = QStringLiteral("unreadable movie");
    AVFormatContext* output = ok ? MediaFile::openOutput(to, byteLimit, error) : nullptr;
    ok = output && copy(input, output, error);
    MediaFile::closeOutput(output);
    avformat_close_input(&input);
    if (!ok && output)
        QFile::remove(to);
    return ok;
}

} // namespace kivano::MovieRemux
