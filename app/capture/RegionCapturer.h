#pragma once

#include "platform/screens/ScreenGrabber.h"
#include "platform/screens/Screens.h"

#include <QRect>
#include <QRectF>
#include <QSet>
#include <functional>
#include <memory>

namespace kivano {

// Repeated stills of one rectangle of one screen: the self timer's shot and the scrolling
// capture's frames.
class RegionCapturer : public std::enable_shared_from_this<RegionCapturer> {
public:
    struct Made {
        std::shared_ptr<RegionCapturer> capturer; // null on failure
        QString error;
    };
    using Completion = std::function<void(const ScreenGrabber::Grab&)>;

    // `rect` is in points from the screen's lower-left corner; `keeping` are the native ids of
    // our windows a still shows (the desktop cover). Fails when the screen's display is no
    // longer connected.
    static Made make(const Screen& screen, const QRectF& rect, bool showsCursor, const QSet<quint32>& keeping = {});

    // The rectangle in native root pixels.
    QRect nativeRect() const { return native_; }
    // One still of the rectangle with the program's windows but `keeping` taken off the screen
    // for the moment of the grab, for a single shot. Taken off the GUI thread; `done` runs on
    // the GUI thread.
    void capture(Completion done);
    // One frame of the rectangle as the screen shows it: a caller that grabs again and again
    // keeps its own windows outside the rectangle rather than blinking them.
    void captureFrame(Completion done);

private:
    RegionCapturer(const QRect& native, bool showsCursor, const QSet<quint32>& keeping);
    void grabOffThread(const std::function<void()>& restore, Completion done);

    QRect native_;
    bool showsCursor_;
    QSet<quint32> keeping_;
    std::shared_ptr<ScreenGrabber> grabber_;
};

} // namespace kivano
