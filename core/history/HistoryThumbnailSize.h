#pragma once

#include "core/store/CaptureItem.h"

#include <QSizeF>
#include <QString>

namespace kivano {

// How large a history thumbnail is decoded, and the name its picture is cached under.
namespace HistoryThumbnailSize {

// The thumbnail box the grid decodes for, in points.
inline constexpr QSizeF kBox{304, 128};

// The longest side, in pixels, of a capture fitted into `box` on a screen of `scale`; never more
// than the capture's own longest side. A capture without a size gets the box's longest side.
int maxPixelSize(qint64 pixelWidth, qint64 pixelHeight, QSizeF box, double scale);

// "<ID>-<revision>@<maxPixelSize>": an edit (new revision) and a decode for another screen scale
// each get a name of their own, so a cached picture never answers for a different decode.
QString key(const CaptureItem& item, int maxPixelSize);

} // namespace HistoryThumbnailSize

} // namespace kivano
