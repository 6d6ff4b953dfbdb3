#pragma once

#include "core/recording/VideoEncoding.h"

#include <QString>
#include <optional>

#include <map>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwsContext;

#include <QImage>
#include <QSize>

namespace kivano::MediaFile {

// An MP4 output of libavformat writing through a file descriptor of ours: the file is created
// exclusively with mode 0600 and, for tests, writing fails once `byteLimit` bytes went out (a
// full disk). The context's url is the path, which the faststart pass reopens to read.
// Null with `error` set on failure.
AVFormatContext* openOutput(const QString& path, std::optional<qint64> byteLimit, QString* error);
// Writes nothing more: brings what was written to the disk, frees the context and closes the
// file, which stays. False (errno set) when a write or the sync failed.
bool closeOutput(AVFormatContext* context);

// libavformat's text for an error code.
QString errorText(int code);

// A decoded picture as RGB32 at `size` (its own size when empty), honouring the movie's matrix
// and range. `scaler` keeps the conversion between calls when given (free it with
// sws_freeContext). Null when it cannot be converted.
QImage rgbImage(const AVFrame* frame, QSize size = {}, SwsContext** scaler = nullptr);

// The AAC encoder every movie of the program uses, taking planar float samples, opened; null with
// `error` (libavcodec's code) when it cannot be. `globalHeader` for outputs that want one.
AVCodecContext* openAacEncoder(const VideoEncoding::AacSettings& settings, bool globalHeader, int* error);
// A frame that encoder takes whole (its frame size of samples), buffers allocated; null when
// there is no memory for it.
AVFrame* aacFrame(const AVCodecContext* encoder);

// Copies packets into an output, filling in the durations a source left out (fragmented movies
// often carry none, and a last frame without one is dropped): each packet waits until the next
// of its stream says how long it lasts; the last ones last until the movie's end.
class PacketCopier {
public:
    explicit PacketCopier(AVFormatContext* output);
    ~PacketCopier();
    PacketCopier(const PacketCopier&) = delete;
    PacketCopier& operator=(const PacketCopier&) = delete;

    // A packet already in its output stream's time base; takes its data. libavformat's result.
    int write(AVPacket* packet);
    // Writes what is held, the last packets lasting until `endSeconds`, at least one tick.
    int finish(double endSeconds);

private:
    int send(AVPacket* packet, qint64 nextPts);
    AVFormatContext* output_;
    std::map<int, AVPacket*> held_;
};

} // namespace kivano::MediaFile
