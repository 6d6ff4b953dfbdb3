#pragma once

#include "core/capture/CaptureBackground.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <optional>

class QPainter;

namespace kivano {

// Draws a capture background into a rectangle (the editor's live preview) and composes a finished
// image onto its background: padded, and given rounded corners and a soft shadow unless the
// image already has transparent corners (a window shot that carries its own).
struct BackgroundRenderer {
    // Padding as a fraction of the image's longer side, by padding index (narrow, normal, wide).
    static constexpr double paddingFactors[3] = {0.05, 0.09, 0.14};
    // A corner pixel at or below this alpha (of 255) counts as transparent.
    static constexpr int transparentAlpha = 8;
    // The shadow under a composed image: black at this opacity.
    static constexpr double shadowOpacity = 0.35;

    // Fills `rect` with the background through `painter` (any state; left as found). A wallpaper
    // is scaled to fill and centred; without one the "오션" gradient stands in.
    static void drawBackground(QPainter& painter, const QRectF& rect, const CaptureBackground& style,
                               const QImage& wallpaper = {});
    // Whether all four corner pixels are (nearly) transparent; an image without alpha has none.
    static bool hasTransparentCorners(const QImage& image);
    // The image on its background, at `scale` pixels per point; kind none gives the image itself.
    // Nothing when the output image cannot be made.
    static std::optional<QImage> compose(const QImage& image, const CaptureBackground& style, double scale,
                                         const QImage& wallpaper = {});

    // The worked numbers of `compose`, in pixels.
    static int pad(QSize imageSize, int padding, double scale);
    static double cornerRadius(QSize imageSize, double scale);
    static double shadowBlur(double scale);
};

} // namespace kivano
