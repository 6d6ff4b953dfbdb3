#include "platform/imageio/ImageWriter.h"

#include "core/CaptureItem.h"
#include "platform/imageio/EditedImageEncoder.h"
#include "platform/imageio/ImageSource.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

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
    const QString temporary =
        target.absolutePath() + "/." + CaptureItem::uuidText(QUuid::createUuid()) + QStringLiteral(".png");
    if (!EditedImageEncoder::write(*ready, temporary, type, scale)) {
        QFile::remove(temporary);
        return false;
    }
    // Replacing the capture is the intent here, so a plain rename over it.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}

} // namespace kivano::ImageWriter
