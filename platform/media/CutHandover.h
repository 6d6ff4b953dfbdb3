#pragma once

#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct AVFrame;

namespace kivano {

// What the reading side of a re-encoded cut hands the encoding side, in the order it is written:
// a decoded picture shown from `time` nanoseconds on, or mixed stereo sound following the last.
struct CutPiece {
    struct FrameFree {
        void operator()(AVFrame* frame) const;
    };
    std::unique_ptr<AVFrame, FrameFree> picture;
    qint64 time = 0;
    std::vector<float> sound;
};

// A bounded hand-over from the thread that decodes a cut to the one that encodes it, so decoding
// the next pictures overlaps encoding this one.
class CutHandover {
public:
    explicit CutHandover(size_t depth) : depth_(depth) {}

    // Waits while `depth` pieces wait; false once the encoding side has stopped taking.
    bool put(CutPiece piece);
    // Reading is over: `take` ends once everything put was taken.
    void close();
    // The next piece, waiting for one; none once closed and empty.
    std::optional<CutPiece> take();
    // The encoding side gives up: `put` fails from now on.
    void stop();

private:
    const size_t depth_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<CutPiece> pieces_;
    bool closed_ = false;
    bool stopped_ = false;
};

} // namespace kivano
