/*
 * Recognises an image file or a block of bytes and decodes it on request, whole or reduced. open
 * and fromData each wrap their input in a device and pass it to fromDevice, which probes it;
 * image, uprightImage and thumbnail all get their pixels from decode. Copies of a source share one
 * device and so one read position, which is why reads after opening seek to the start first.
 */
#include "platform/imageio/ImageSource.h"

#include "core/capture/ImageImport.h"
#include "core/capture/ImageOrientation.h"
#include "platform/files/RegularFile.h"
#include "platform/imageio/HeifCodec.h"
#include "platform/imageio/PngThumbnail.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <cmath>
#include <mutex>
#include <unistd.h>

namespace kivano {

namespace {

namespace Types = ImageImport::Types;

// Empty for a type without a Qt name here, such as the HEIF family, which decode handles before it
// reaches QImageReader.
QByteArray qtFormat(const QString& type)
{
    if (type == Types::png)
        return "png";
    if (type == Types::jpeg)
        return "jpeg";
    if (type == Types::gif)
        return "gif";
    if (type == Types::bmp)
        return "bmp";
    if (type == Types::tiff)
        return "tiff";
    if (type == Types::webp)
        return "webp";
    return {};
}

QSize fitted(QSize size, int maxPixelSize)
{
    if (size.width() <= maxPixelSize && size.height() <= maxPixelSize)
        return size;
    // The larger side sets the factor: 4000 x 3000 with a maximum of 256 gives 0.064 and so 256 x
    // 192. A 10000 x 10 strip reduced to 100 would round to a height of 0, so each side is kept at
    // 1 or more.
    const double factor = double(maxPixelSize) / std::max(size.width(), size.height());
    return QSize(std::max(1, int(std::lround(size.width() * factor))), std::max(1, int(std::lround(size.height() * factor))));
}

qint64 decodedBytes(qint64 width, qint64 height)
{
    return width * height * 4;
}

// Qt's limit is one value for the whole process; the per-purpose limits are checked above it.
void raiseQtAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(ImageSource::kLargeAllocationMiB); });
}

} // namespace

ImageSource::ImageSource(std::shared_ptr<QIODevice> device, const ImageInfo& info)
    : device_(std::move(device)), info_(info)
{
}

std::optional<ImageSource> ImageSource::open(const QString& path)
{
    const int fd = RegularFile::openForReading(path);
    if (fd < 0)
        return std::nullopt;
    auto file = std::make_shared<QFile>();
    // With AutoCloseHandle the QFile closes the descriptor once open succeeds; after a failure it
    // is still ours to close.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return fromDevice(std::move(file));
}

std::optional<ImageSource> ImageSource::fromData(const QByteArray& data)
{
    auto buffer = std::make_shared<QBuffer>();
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    return fromDevice(std::move(buffer));
}

std::optional<ImageSource> ImageSource::fromDevice(std::shared_ptr<QIODevice> device)
{
    auto info = ImageInfo::probe(*device);
    if (!info)
        return std::nullopt;
    ImageSource source(std::move(device), *info);
    if (info->isHeifFamily()) {
        if (!HeifCodec::canDecode(info->type))
            return std::nullopt;
        const auto size = HeifCodec::size(source.allBytes());
        if (!size)
            return std::nullopt;
        // libheif's size replaces the probed one, so thumbnail works out its scale from the
        // dimensions that HeifCodec reports.
        source.info_.pixelWidth = size->width();
        source.info_.pixelHeight = size->height();
    }
    return source;
}

QByteArray ImageSource::allBytes() const
{
    if (auto* buffer = qobject_cast<QBuffer*>(device_.get()))
        return buffer->data();
    auto* file = static_cast<QFile*>(device_.get());
    // Mapping spares a copy of the file. The returned array does not own the bytes: they last only
    // while the QFile stays open, so it must not outlive the device. If mapping fails, the file is
    // read instead.
    if (uchar* mapped = file->map(0, file->size()))
        return QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file->size());
    file->seek(0);
    return file->readAll();
}

// An invalid scaledSize, such as the default QSize that image passes, means full size.
QImage ImageSource::decode(QSize scaledSize, qint64 allocationLimitBytes) const
{
    if (info_.isHeifFamily()) {
        // HEIF is decoded in full even for a thumbnail, so the limit applies to the full size and
        // not to the scaled one.
        const QImage full = HeifCodec::decode(allBytes(), allocationLimitBytes);
        if (full.isNull() || !scaledSize.isValid() || scaledSize == full.size())
            return full;
        return full.scaled(scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // PNG and JPEG decode straight to a reduced size; the other formats decode in full first.
    if (info_.type == Types::png && scaledSize.isValid()) {
        device_->seek(0);
        return PngThumbnail::decode(*device_, scaledSize).image;
    }
    const bool scaledDecode = info_.type == Types::jpeg && scaledSize.isValid();
    // With the thumbnail limit of 256 MiB, or 268,435,456 bytes, a 10000 x 7000 BMP needs
    // 280,000,000 and gives a null image. A JPEG with a target size is not held to this.
    if (!scaledDecode && decodedBytes(info_.pixelWidth, info_.pixelHeight) > allocationLimitBytes)
        return {};
    raiseQtAllocationLimit();
    device_->seek(0);
    QImageReader reader(device_.get(), qtFormat(info_.type));
    // uprightImage and thumbnail apply the orientation themselves; if the reader did so too, the
    // image would be turned twice.
    reader.setAutoTransform(false);
    if (scaledSize.isValid())
        reader.setScaledSize(scaledSize);
    return reader.read();
}

QImage ImageSource::image() const
{
    return decode({}, qint64(kLargeAllocationMiB) * 1024 * 1024);
}

QImage ImageSource::uprightImage() const
{
    return ImageOrientation::upright(image(), info_.orientation);
}

QImage ImageSource::thumbnail(int maxPixelSize) const
{
    QSize stored(int(info_.pixelWidth), int(info_.pixelHeight));
    // When the probe gave no usable size, Qt's reader is asked for it.
    if (stored.isEmpty()) {
        device_->seek(0);
        stored = QImageReader(device_.get(), qtFormat(info_.type)).size();
    }
    if (stored.isEmpty())
        return {};
    // Scaling before turning is fine because both sides are held to the same maximum, so swapping
    // them cannot exceed it.
    const QImage scaled = decode(fitted(stored, maxPixelSize), qint64(kThumbnailAllocationMiB) * 1024 * 1024);
    return ImageOrientation::upright(scaled, info_.orientation);
}

} // namespace kivano
