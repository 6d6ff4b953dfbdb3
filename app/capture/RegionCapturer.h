#pragma once

#include "platform/screens/ScreenGrabber.h"
#include "platform/screens/Screens.h"

#include <QRect>
#include <QRectF>
#include <functional>
#include <memory>

namespace kivano {

// Repeated stills of one rectangle of one screen (the self timer's shot, the scrolling
// capture's frames). Windows of the program are not taken off the screen for these grabs:
// their callers keep outlines and panels outside the rectangle.
class RegionCapturer {
public:
    struct Made {
        std::shared_ptr<RegionCapturer> capturer; // null on failure
        QString error;
    };
    using Completion = std::function<void(const ScreenGrabber::Grab&)>;

    // `rect` is in points from the screen's lower-left corner. Fails when the screen's display
    // is no longer connected.
    static Made make(const Screen& screen, const QRectF& rect, bool showsCursor);

    // The rectangle in native root pixels.
    QRect nativeRect() const { return native_; }
    // One still of the rectangle, taken off the GUI thread; `done` runs on the GUI thread.
    void capture(Completion done);

private:
    RegionCapturer(const QRect& native, bool showsCursor);

    QRect native_;
    bool showsCursor_;
    std::shared_ptr<ScreenGrabber> grabber_;
};

} // namespace kivano
