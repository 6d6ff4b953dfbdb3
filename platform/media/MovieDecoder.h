#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace kivano {

// Reads a movie with FFmpeg on its own thread: video frames as RGB images with their time, and
// the sound as 48 kHz stereo 16-bit samples, both kept a little ahead of playing. Made by the
// media module, which the program loads on first use: the player reaches it through its virtual
// functions only.
class MovieDecoder {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;

    struct Frame {
        double time = 0;
        QImage image;
    };

    // None when the file has no decodable video stream.
    static std::unique_ptr<MovieDecoder> open(const QString& path);
    virtual ~MovieDecoder();

    double duration() const { return duration_; }
    QSize frameSize() const { return frameSize_; }
    virtual bool hasSound() const;

    // The earliest decoded frame, without taking it; none while nothing is ready.
    virtual std::optional<Frame> peekFrame();
    virtual void popFrame();
    // Takes up to `bytes` of decoded sound.
    virtual QByteArray takeSound(qint64 bytes);
    // Every frame and all sound has been handed out.
    virtual bool atEnd();
    // Drops what was decoded and goes on from the frame on screen at the time (the last one not
    // after it) and the sound from the time itself: frames and sound between the key frame before
    // it and the time are decoded but not handed out.
    virtual void seek(double seconds);

    struct Streams;

private:
    explicit MovieDecoder(std::unique_ptr<Streams> streams);
    void run();
    bool decodeNext();
    void queueFrame(double time, const QImage& image);
    void queueSound(double time, QByteArray samples);

    std::unique_ptr<Streams> streams_;
    double duration_ = 0;
    QSize frameSize_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Frame> frames_;
    QByteArray sound_;
    std::optional<double> seekTo_;
    bool stopping_ = false;
    bool ended_ = false;
    // Decoding thread only: what a seek still skips.
    std::optional<double> frameTarget_;
    std::optional<Frame> heldFrame_;
    std::optional<double> soundTarget_;
    std::thread thread_;
};

} // namespace kivano
