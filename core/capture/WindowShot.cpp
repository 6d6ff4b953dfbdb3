/*
 * Cuts the window's pixels to its shape and composes them over a soft shadow on a transparent
 * canvas. The margin and the shadow both derive from the same blur times the scale, so the canvas
 * grows with the shadow it has to hold.
 */
#include "core/capture/WindowShot.h"

#include "core/capture/SoftShadow.h"

#include <QPainter>

namespace kivano {

int WindowShot::margin(double scale)
{
    return SoftShadow::reach(shadowBlur * scale);
}

QImage WindowShot::make(const QImage& frame, const QRegion& shape, double scale)
{
    QImage window = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // With a ratio of 1 the painters below count in pixels, like the mask and the margin.
    window.setDevicePixelRatio(1);
    {
        QImage mask(window.size(), QImage::Format_Alpha8);
        mask.fill(0);
        QPainter painter(&mask);
        for (const QRect& rect : shape)
            painter.fillRect(rect, Qt::black);
        painter.end();
        QPainter cut(&window);
        // Multiplies the window by the mask's alpha, so pixels outside the shape become fully
        // transparent.
        cut.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        cut.drawImage(0, 0, mask);
    }
    const int reach = margin(scale);
    QImage shot(window.width() + 2 * reach, window.height() + 2 * reach, QImage::Format_ARGB32_Premultiplied);
    if (shot.isNull())
        return {};
    shot.fill(Qt::transparent);
    QPainter painter(&shot);
    painter.drawImage(0, 0, SoftShadow::of(window, shadowBlur * scale, QColor(0, 0, 0, qRound(255 * shadowOpacity))));
    painter.drawImage(reach, reach, window);
    return shot;
}

} // namespace kivano
