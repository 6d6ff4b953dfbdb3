#include "platform/imageio/ImageWriter.h"

#include "platform/imageio/EditedImageEncoder.h"
#include "platform/imageio/ImageSource.h"

#include <QFileInfo>

namespace kivano::ImageWriter {

QImage loadImage(const QString& path)
{
    const auto source = ImageSource::open(path);
    return source ? source->uprightImage() : QImage();
}

bool replaceEdited(const QImage& image, const QString& path, qint64 scale)
{
    const QFileInfo target(path);
    if (!target.isFile())
        return false;
    const QString type = EditedImageEncoder::type(target.suffix(), EditedImageEncoder::systemEncodableTypes());
    const auto ready = EditedImageEncoder::prepared(image, type);
    if (!ready)
        return false;
    // Written whole beside the capture and swapped in over it, or not at all.
    return EditedImageEncoder::write(*ready, path, type, scale);
}

} // namespace kivano::ImageWriter
