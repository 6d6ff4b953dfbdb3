#pragma once

#include <QImage>
#include <QRegion>

namespace kivano {

// A picture of one window as the capture tool delivers it: transparent outside the window's
// shape, on a transparent margin that holds a soft shadow, so its corners are transparent.
struct WindowShot {
    // Shadow blur radius in points, and its opacity.
    static constexpr double shadowBlur = 20;
    static constexpr double shadowOpacity = 0.45;

    // How far the margin reaches on every side, in pixels, at `scale` pixels per point.
    static int margin(double scale);

    // `frame` is the window's pixels, `shape` the part of them it covers (frame coordinates).
    static QImage make(const QImage& frame, const QRegion& shape, double scale);
};

} // namespace kivano
