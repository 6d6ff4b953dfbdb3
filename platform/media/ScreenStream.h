#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

namespace kivano {

// The picture half of a recording: a steady tick at the frame rate on a thread of its own, with
// its own X connection. A tick grabs the region (shared memory) only when the screen changed
// there (DAMAGE), the pointer moved or changed shape over it, a press was reported, something
// painted into the frames is still moving, or a fresh frame was asked for, and at least twice a
// second; idle ticks grab nothing, so a still screen costs almost nothing and the movie's frame
// rate varies with what happens.
class ScreenStream {
public:
    struct Options {
        QString monitorName; // the monitor the region lies on; its disappearance stops the stream
        QRect region;        // native root pixels
        int fps = 30;
        bool showsCursor = true;
        bool reportsPresses = false; // mouse buttons 1 and 3 anywhere, through XInput 2
        int framesHeld = 1; // frames the receiver may keep at once
    };

    struct Frame {
        QImage image; // RGB32, the region's native pixels; the fourth byte as the server keeps it
        qint64 time = 0; // CLOCK_MONOTONIC nanoseconds of the grab
    };

    // Why ticks went by without a frame.
    struct Stats {
        qint64 ticks = 0;
        qint64 frames = 0;
        qint64 lateTicks = 0;   // ticks that went by while the thread was busy or not yet awake
        qint64 failedGrabs = 0;
    };

    struct Handlers {
        std::function<void(const Frame&)> frame;         // on the stream's thread
        // False when the receiver cannot take a frame now: the tick then grabs nothing, and what
        // changed is grabbed at the next tick it can take. On the stream's thread.
        std::function<bool()> ready;
        std::function<void(const QString& reason)> stopped; // once, on the stream's thread
        // A press of button 1 or 3 at a root position over `window` (the top-level under it).
        std::function<void(int button, QPoint position, quint32 window)> pressed;
        // Paints onto a frame whose top-left is the given root position; true while it moves.
        std::function<bool(QImage&, QPoint origin, qint64 now)> paint;
    };

    explicit ScreenStream(Options options);
    ~ScreenStream();
    ScreenStream(const ScreenStream&) = delete;
    ScreenStream& operator=(const ScreenStream&) = delete;

    // False with `error` when the display cannot be reached or the monitor is gone.
    bool start(Handlers handlers, QString* error);
    // The next tick grabs whatever changed: the first frame after a resume.
    void requestFrame();
    // Ends the thread and waits for it. Safe to call twice.
    void stop();
    Stats stats() const;

    static qint64 now();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kivano
