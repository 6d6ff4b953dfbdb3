#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

struct AVFormatContext;

namespace kivano {

// Reads movies through FFmpeg: what their tracks are, their first frame, their pictures and
// their sound. Any thread; nothing is shared between calls.
namespace MovieReader {

struct Track {
    enum class Kind { video, audio, other };
    Kind kind = Kind::other;
    QString codec;   // "h264", "aac", ...
    QString profile; // "High", "LC", ...
    int width = 0;
    int height = 0;
    bool hasBFrames = false;
    bool bt709 = false; // primaries, transfer and matrix all BT.709
    int sampleRate = 0;
    int channels = 0;
    double start = 0;   // seconds
    double bitsPerSecond = 0; // the track's average data rate; 0 when the file does not tell
};

struct Info {
    QList<Track> tracks;
    double duration = 0; // seconds
    int count(Track::Kind kind) const
    {
        return int(std::count_if(tracks.begin(), tracks.end(), [kind](const Track& t) { return t.kind == kind; }));
    }
};

// None when the file is not a movie FFmpeg can open.
std::optional<Info> probe(const QString& path);
// The same for a movie already opened, its stream information read.
Info describe(const AVFormatContext* format);

// The first frame, upright, fitted into 1024 × 1024 without enlarging; null when none.
QImage posterFrame(const QString& path);

// Every frame of the first video track in order, as RGB32 with its time in seconds; stops
// early when `frame` answers false. False when the file cannot be decoded.
bool readFrames(const QString& path, const std::function<bool(const QImage&, double)>& frame);

// The sound of one audio track, decoded and mixed to mono float at its own rate.
struct Sound {
    std::vector<float> samples;
    int sampleRate = 0;
    double start = 0; // seconds of the first sample
};
std::optional<Sound> readSound(const QString& path, int audioTrack);

} // namespace MovieReader

} // namespace kivano
