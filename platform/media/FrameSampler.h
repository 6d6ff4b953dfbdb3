#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

struct AVFrame;

namespace kivano {

// The frames a movie shows at chosen times, decoded in one pass from the first time asked for:
// asking for rising times seeks again only to skip a long stretch, so sampling a whole movie
// costs about one decode of it.
// Frames come as RGB32 at most `maxWidth` wide and 8 × `maxWidth` high, never enlarged. Times
// are seconds from the movie's first frame. One thread at a time. Made by the media module, which
// the program loads on first use: the program reaches it through its virtual functions only.
class FrameSampler {
public:
    // None when the file has no video stream that can be decoded. `maxWidth` 0 keeps the size.
    static std::unique_ptr<FrameSampler> open(const QString& path, int maxWidth);
    virtual ~FrameSampler();
    FrameSampler(const FrameSampler&) = delete;
    FrameSampler& operator=(const FrameSampler&) = delete;

    double duration() const { return duration_; }
    QSize sourceSize() const { return sourceSize_; }
    QSize frameSize() const { return frameSize_; }

    // The last frame whose time is not after `seconds` (the first frame for a time before it);
    // none when the movie has no frame there. A time earlier than the one asked before seeks back.
    virtual std::optional<QImage> frameAt(double seconds);

    struct Decoding;

private:
    explicit FrameSampler(std::unique_ptr<Decoding> decoding);
    bool restart(double seconds);
    bool advance();
    QImage picture(const AVFrame* frame);

    std::unique_ptr<Decoding> d;
    double duration_ = 0;
    QSize sourceSize_;
    QSize frameSize_;
    std::optional<double> asked_;
};

} // namespace kivano
