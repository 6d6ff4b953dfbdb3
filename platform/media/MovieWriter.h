#pragma once

#include "core/recording/VideoEncoding.h"

#include <QImage>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct AVFrame;

namespace kivano {

// Encodes one MP4: H.264 from screen images and AAC tracks from float samples. By default the
// file is fragmented (an empty index up front, a fragment about every second), so a movie cut
// off by a crash still plays up to its last fragment. Use from one thread at a time.
class MovieWriter {
public:
    struct Config {
        QString path; // created exclusively
        VideoEncoding::H264Settings video;
        QList<VideoEncoding::AacSettings> audio; // one per sound track, in track order
        bool fragmented = true;
        std::optional<qint64> byteLimit; // for tests: writing fails after this many bytes
    };

    // None, with `error` set, when the file or an encoder cannot be made.
    static std::unique_ptr<MovieWriter> open(const Config& config, QString* error);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // One frame (RGB32) shown from `time` nanoseconds on; scaled to the video size. Times must rise.
    // A key frame where asked (one that a cut can start from), else where the encoder likes.
    bool writeVideo(const QImage& frame, qint64 time, bool keyFrame = false);
    // A decoded picture shown from `time` nanoseconds on. One already in the movie's BT.709
    // limited-range YUV is only resized, without a round trip through RGB; any other goes through
    // RGB honouring its own matrix and range.
    bool writeVideo(const AVFrame* frame, qint64 time);
    // Interleaved samples in the track's channel count, following what the track already holds.
    bool writeAudio(int track, const float* samples, int frames);
    bool writeSilence(int track, qint64 frames);
    // Ends the movie at `duration` nanoseconds and closes the file; false when anything failed.
    bool finish(qint64 duration);

    bool hasFailed() const;
    QString error() const;
    // Whether the first failure was a full disk (or a used-up quota).
    bool ranOutOfRoom() const;

private:
    struct Private;
    explicit MovieWriter(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace kivano
