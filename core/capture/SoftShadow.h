#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>

namespace kivano {

// A soft drop shadow: a shape's alpha blurred by three box passes (close to a Gaussian of
// σ = blur / 2) and tinted. Shared by the background renderer and the capture tool.
struct SoftShadow {
    // How far the shadow reaches beyond the shape for a blur radius, in pixels.
    static int reach(double blur);

    // The shadow of `shape` (its alpha counts, any format), grown by `reach(blur)` on every side:
    // draw it at the shape's top-left minus (reach, reach). Premultiplied ARGB32.
    static QImage of(const QImage& shape, double blur, const QColor& color);

    // Blurs an 8-bit alpha plane in place (Format_Alpha8) with three box passes for σ.
    static void blurAlpha(QImage& alpha, double sigma);
};

} // namespace kivano
