/*
 * Computes the sizes and places of the pictures shown while captures are dragged, either one card
 * or the whole pile, from sizes and a pointer position alone.
 */
#include "core/stack/DragPile.h"

#include <algorithm>

namespace kivano::DragPile {

namespace {

constexpr double kPileWidth = 132;
constexpr double kPileStep = 7;
constexpr int kPileSteps = 6;

double pileHeight(const QSize& pixels)
{
    if (pixels.height() < 1)
        return 82.5;
    const double aspect = double(pixels.width()) / double(pixels.height());
    // Also catches a width of 0, which would otherwise divide by zero below. Above this, 1600 x
    // 1000 gives 132 / 1.6 = 82.5.
    if (aspect <= 0.2)
        return kPileWidth;
    return std::min(kPileWidth, kPileWidth / aspect);
}

} // namespace

QSizeF cardImageSize(const QSizeF& pointSize)
{
    QSizeF size = pointSize;
    if (size.width() > 320 || size.height() > 220)
        size = size.scaled(320, 220, Qt::KeepAspectRatio);
    // Each side has its own floor, so extreme shapes lose their aspect: 3200 x 100 scales to 320 x
    // 10 and becomes 320 x 32.
    return {std::max(size.width(), 48.0), std::max(size.height(), 32.0)};
}

QList<QRectF> footerFrames(const QList<QSize>& pixelSizesNewestFirst, const QPointF& pointer)
{
    QList<QRectF> frames;
    for (int i = 0; i < pixelSizesNewestFirst.size(); ++i) {
        const double height = pileHeight(pixelSizesNewestFirst[i]);
        const double offset = kPileStep * std::min(i, kPileSteps);
        frames.append(QRectF(pointer.x() - kPileWidth / 2 + offset, pointer.y() - height / 2 + offset, kPileWidth, height));
    }
    return frames;
}

} // namespace kivano::DragPile
