#pragma once

#include <QPoint>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace kivano {

// The sizes, places, zoom and opacity of pinned captures. Rectangles are Qt's (y downwards) in
// logical pixels.
struct PinGeometry {
    static constexpr double minWidth = 60;
    static constexpr double minHeight = 40;
    static constexpr double maxWidth = 4000;
    // A pin larger than this share of the visible frame either way is scaled down to fit it.
    static constexpr double fitShare = 0.6;
    static constexpr double cascadeStep = 24;
    static constexpr int cascadeLength = 6;
    static constexpr double minOpacity = 0.15;

    // The capture's size in points (scale read as 1 below 2), fitted into 60 % of the visible
    // frame, at least 60 by 40.
    static QSizeF size(qint64 pixelWidth, qint64 pixelHeight, qint64 scale, const QSizeF& visible);
    // Centred on the visible frame, each further pin 24 right and 24 lower, starting over after six.
    static QRectF frame(const QRectF& visible, const QSizeF& size, int openPins);
    // The frame scaled about its centre, its width kept within 60 and 4000, its aspect kept.
    static QRectF zoomed(const QRectF& frame, double factor);
    // One wheel step as a change of opacity or zoom: a trackpad's pixels over 60, a wheel's
    // notches over 10.
    static double wheelDelta(const QPoint& pixelDelta, const QPoint& angleDelta);
    static double opacity(double current, double delta);
    // "85%": the opacity in whole percent, halves away from zero.
    static QString opacityText(double opacity);
};

} // namespace kivano
