#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <deque>
#include <functional>
#include <future>
#include <memory>

namespace kivano {

// Writes an animated GIF: every frame gets its own palette (libimagequant), frames are
// quantised and LZW-compressed on worker threads and written in order, and with
// `differences` a frame holds only the box that changed since the frame before, its unchanged
// pixels transparent over what stays on screen. Use from one thread.
class GifWriter {
public:
    // Receives the file's bytes in order; false stops the writing (a full disk).
    using Output = std::function<bool(const char* data, int size)>;
    struct Options {
        bool loops = true;       // play forever
        bool differences = true; // write only what changed
    };

    // None when the GIF cannot be started.
    static std::unique_ptr<GifWriter> open(QSize size, Output output, Options options);
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // A frame of the GIF's size (scaled to it otherwise) shown for `centiseconds`; a delay
    // longer than one frame can hold is carried on by frames that change nothing.
    bool addFrame(const QImage& frame, int centiseconds);
    // Writes what is still being quantised and ends the file.
    bool finish();
    int framesAdded() const { return added_; }

    // One frame ready for the file: its bytes.
    struct Encoded;

private:
    struct Private;
    explicit GifWriter(std::unique_ptr<Private> d);
    bool writeOldest();
    std::unique_ptr<Private> d;
    int added_ = 0;
};

} // namespace kivano
