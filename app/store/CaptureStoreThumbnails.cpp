#include "app/store/CaptureStore.h"

#include "core/store/ClipboardContent.h"
#include "core/stack/TextPreview.h"
#include "platform/files/RegularFile.h"
#include "platform/imageio/ImageSource.h"

#include <QFileInfo>

#include <cmath>

namespace kivano {

namespace {

// Height over width beyond which a thumbnail keeps only the top of the picture.
constexpr int kTallestShape = 2;

// The picture within the thumbnail's bounds. One far taller than wide (a scrolling capture, say)
// keeps its top, twice as tall as wide: scaled whole it would be a sliver a few pixels across,
// and the cards show a tall capture's top across their width.
QImage thumbnailOf(const ImageSource& source, int maxPixels)
{
    const QImage whole = source.thumbnail(maxPixels);
    if (whole.isNull() || whole.height() <= kTallestShape * whole.width())
        return whole;
    const double shape = double(whole.height()) / whole.width();
    const QImage wide = source.thumbnail(int(std::ceil(maxPixels * shape)));
    if (wide.isNull())
        return whole;
    const QImage top = wide.copy(0, 0, wide.width(), std::min(wide.height(), kTallestShape * wide.width()));
    if (top.width() <= maxPixels && top.height() <= maxPixels)
        return top;
    return top.scaled(maxPixels, maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

std::optional<QImage> CaptureStore::thumbnail(const CaptureItem& item)
{
    if (const QImage* cached = thumbnails_.object(item.id))
        return *cached;
    auto made = makeThumbnail(item);
    if (!made)
        return std::nullopt;
    thumbnails_.insert(item.id, new QImage(*made), qMax<qsizetype>(1, made->sizeInBytes()));
    return made;
}

std::optional<QImage> CaptureStore::cachedThumbnail(const QUuid& id) const
{
    if (const QImage* cached = thumbnails_.object(id))
        return *cached;
    return std::nullopt;
}

std::optional<QImage> CaptureStore::makeThumbnail(const CaptureItem& item) const
{
    if (item.isTextual()) {
        // Larger files cannot be valid text captures; reading stops just past the limit.
        const auto data = RegularFile::read(files_.fileURL(item), ClipboardContent::maximumBytes * 2);
        if (!data)
            return std::nullopt;
        const auto content = ClipboardContent::fromFile(*data, QFileInfo(item.fileName).suffix());
        if (!content)
            return std::nullopt;
        return TextPreview::image(*content);
    }
    const QString file = item.kind() == CaptureItem::Kind::video ? files_.poster(item.id) : files_.fileURL(item);
    const auto source = ImageSource::open(file);
    if (!source)
        return std::nullopt;
    const QImage picture = thumbnailOf(*source, kThumbnailMaxPixels);
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

} // namespace kivano
