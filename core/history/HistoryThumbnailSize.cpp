/*
 * Works out the pixel size at which a thumbnail is decoded and builds a cache key that includes
 * that size.
 */
#include "core/history/HistoryThumbnailSize.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace kivano {

int HistoryThumbnailSize::maxPixelSize(qint64 pixelWidth, qint64 pixelHeight, QSizeF box, double scale)
{
    if (pixelWidth > 0 && pixelHeight > 0) {
        const qint64 longest = std::max(pixelWidth, pixelHeight);
        // The tighter side decides: 3000×2000 in a 304×128 box gives min(0.101, 0.064), so the
        // longest side is 192 points, or 384 pixels at scale 2.
        const double fit = std::min(box.width() / double(pixelWidth), box.height() / double(pixelHeight));
        // A thousandth off keeps an exactly whole size from rounding up to the next pixel.
        const double size = std::ceil(scale * (fit * double(longest)) - 0.001);
        return int(std::min({size, double(longest), double(INT_MAX)}));
    }
    return int(std::ceil(scale * std::max(box.width(), box.height())));
}

QString HistoryThumbnailSize::key(const CaptureItem& item, int maxPixelSize)
{
    // A capture without a revision shares its key with revision 0.
    return QStringLiteral("%1-%2@%3").arg(item.idText()).arg(item.revision.value_or(0)).arg(maxPixelSize);
}

} // namespace kivano
