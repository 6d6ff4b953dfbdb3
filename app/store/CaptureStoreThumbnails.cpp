#include "app/store/CaptureStore.h"

#include "core/store/ClipboardContent.h"
#include "core/stack/TextPreview.h"
#include "platform/files/RegularFile.h"
#include "platform/imageio/ImageSource.h"

#include <QFileInfo>

namespace kivano {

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
        const auto data = RegularFile::read(fileURL(item), ClipboardContent::maximumBytes * 2);
        if (!data)
            return std::nullopt;
        const auto content = ClipboardContent::fromFile(*data, QFileInfo(item.fileName).suffix());
        if (!content)
            return std::nullopt;
        return TextPreview::image(*content);
    }
    const QString file = item.kind() == CaptureItem::Kind::video ? sidecarURL(postersDirectory(), item, QStringLiteral("png"))
                                                                 : fileURL(item);
    const auto source = ImageSource::open(file);
    if (!source)
        return std::nullopt;
    const QImage picture = source->thumbnail(kThumbnailMaxPixels);
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

} // namespace kivano
