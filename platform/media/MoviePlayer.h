#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

namespace kivano {

class MediaCalls;
class MovieClock;
class MovieDecoder;

// Plays a movie file: frames decoded on a thread of their own and handed out as images at the
// time they are due, sound through the default audio output, which then also keeps the time.
// Without an audio output (no sound server) the movie plays silently on a steady clock. The
// decoder and the clock come from `media`. GUI thread only; the decoding thread never touches the
// player.
class MoviePlayer : public QObject {
    Q_OBJECT
public:
    explicit MoviePlayer(MediaCalls& media, QObject* parent = nullptr);
    ~MoviePlayer() override;

    // False when the file holds no video stream that can be decoded.
    bool open(const QString& path);
    void play();
    void pause();
    bool isPlaying() const { return playing_; }
    // Shows the frame on screen at the time, in seconds; playing goes on from there.
    void seek(double seconds);
    // Playing keeps to the range: it starts from `start` when the position is outside it and
    // stops at `end` (none: the end of the movie).
    void setRange(double start, std::optional<double> end);
    double rangeStart() const { return rangeStart_; }
    std::optional<double> rangeEnd() const { return rangeEnd_; }

    double duration() const;
    double position() const;
    QSize frameSize() const;
    // The frame due now; null before the first one is decoded.
    const QImage& currentFrame() const { return frame_; }
    // Whether the sound goes to an audio output.
    bool hasSoundOutput() const;

signals:
    void frameChanged();
    // Playing stopped at the end of the movie.
    void finished();

private:
    void tick();
    bool isInRange(double seconds) const;

    MediaCalls& media_;
    std::unique_ptr<MovieDecoder> decoder_;
    std::unique_ptr<MovieClock> clock_;
    QTimer ticker_;
    QImage frame_;
    double framePosition_ = 0;
    // The time last sought while paused: the frame shown there may start a little before it.
    std::optional<double> sought_;
    bool playing_ = false;
    double rangeStart_ = 0;
    std::optional<double> rangeEnd_;
};

} // namespace kivano
