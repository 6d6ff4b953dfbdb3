#pragma once

#include "core/capture/ImageInfo.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <memory>
#include <optional>

class QIODevice;

namespace kivano {

// An image file or image data opened for reading, recognised by its content. Opening reads
// headers only; pixels are decoded on request.
class ImageSource {
public:
    // Largest decoded image, in MiB: whole images (editing, text recognition) may be large;
    // thumbnails of formats that decode in full first keep Qt's usual limit, since they decode
    // on the GUI thread (PNG and JPEG decode straight to the reduced size).
    static constexpr int kLargeAllocationMiB = 1024;
    static constexpr int kThumbnailAllocationMiB = 256;

    // None for anything that is not a regular file holding an image of an accepted format
    // this build can decode. Never blocks on a FIFO or a device.
    static std::optional<ImageSource> open(const QString& path);
    static std::optional<ImageSource> fromData(const QByteArray& data);

    const ImageInfo& info() const { return info_; }

    // The first image as stored (orientation not applied); null when it cannot be decoded.
    QImage image() const;
    // The first image turned upright at full size.
    QImage uprightImage() const;
    // The first image turned upright and scaled so its larger side is at most maxPixelSize.
    QImage thumbnail(int maxPixelSize) const;

private:
    ImageSource(std::shared_ptr<QIODevice> device, const ImageInfo& info);
    static std::optional<ImageSource> fromDevice(std::shared_ptr<QIODevice> device);
    QByteArray allBytes() const;
    QImage decode(QSize scaledSize, qint64 allocationLimitBytes) const;

    std::shared_ptr<QIODevice> device_;
    ImageInfo info_;
};

} // namespace kivano
