/*
 * Chooses a file type for an edited image and turns the image into bytes or a file of that type.
 * PNG goes to PngWriter, the other types in the Qt table go to QImageWriter, and the rest go to
 * HeifCodec. Neither encode nor write flattens transparency; that is the separate step prepared,
 * to be taken by the caller beforehand.
 */
#include "platform/imageio/EditedImageEncoder.h"

#include "core/capture/ImageImport.h"
#include "platform/files/SafeFile.h"
#include "platform/imageio/HeifCodec.h"
#include "platform/imageio/PngWriter.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <cmath>

namespace kivano::EditedImageEncoder {

namespace {

namespace Types = ImageImport::Types;

constexpr double kInchesPerMetre = 1.0 / 0.0254;

// Types Qt's writers handle, by the format name each needs.
const QList<std::pair<QString, QByteArray>>& qtWriters()
{
    // PNG is listed for the sake of systemEncodableTypes; encode handles it before it looks here.
    static const QList<std::pair<QString, QByteArray>> writers = {
        {Types::png, "png"}, {Types::jpeg, "jpeg"}, {Types::tiff, "tiff"}, {Types::bmp, "bmp"}, {Types::webp, "webp"},
    };
    return writers;
}

QByteArray qtFormat(const QString& type)
{
    for (const auto& [writerType, format] : qtWriters()) {
        if (writerType == type)
            return format;
    }
    // An empty name tells encode to hand the type to HeifCodec.
    return {};
}

std::optional<QByteArray> encodeWithQt(const QImage& image, const QByteArray& format, const Properties& properties)
{
    QImage tagged = image;
    // QImage stores density as whole dots per metre: 144 dpi is about 5669.3 and becomes 5669.
    const int dotsPerMetre = int(std::lround(properties.dpi * kInchesPerMetre));
    tagged.setDotsPerMeterX(dotsPerMetre);
    tagged.setDotsPerMeterY(dotsPerMetre);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A quality of 0.92 becomes 92. WebP is not among the lossy types, so it arrives without a
    // quality and takes the next branch.
    if (properties.lossyQuality)
        writer.setQuality(int(std::lround(*properties.lossyQuality * 100)));
    else if (format == "webp")
        writer.setQuality(100); // lossless
    if (!writer.write(tagged))
        return std::nullopt;
    return data;
}

} // namespace

QSet<QString> systemEncodableTypes()
{
    QSet<QString> types = HeifCodec::encodableTypes();
    const QList<QByteArray> supported = QImageWriter::supportedImageFormats();
    for (const auto& [type, format] : qtWriters()) {
        if (supported.contains(format))
            types.insert(type);
    }
    return types;
}

bool isLossy(const QString& type)
{
    return type == Types::jpeg || type == Types::heic || type == Types::heif || type == Types::avif;
}

QString type(const QString& fileExtension, const QSet<QString>& encodable)
{
    QStringList candidates{ImageImport::editedType(fileExtension)};
    if (candidates.first() == Types::heif)
        candidates.append(Types::heic);
    for (const QString& candidate : candidates) {
        if (encodable.contains(candidate))
            return candidate;
    }
    // The last resort is returned without looking it up in `encodable`.
    return Types::png;
}

Properties properties(const QString& type, qint64 scale)
{
    Properties result;
    // A scale below 1 counts as 1, so the density is at least 72 dpi; scale 2 gives 144.
    result.dpi = 72.0 * double(std::max<qint64>(1, scale));
    if (isLossy(type))
        result.lossyQuality = lossyQuality;
    return result;
}

std::optional<QByteArray> encode(const QImage& image, const QString& type, qint64 scale)
{
    if (image.isNull())
        return std::nullopt;
    const Properties props = properties(type, scale);
    if (type == Types::png) {
        // PngWriter reports failure as an empty array, which becomes none here.
        QByteArray png = PngWriter::encode(image, double(scale));
        return png.isEmpty() ? std::nullopt : std::optional(std::move(png));
    }
    if (const QByteArray format = qtFormat(type); !format.isEmpty())
        return encodeWithQt(image, format, props);
    // HeifCodec itself turns away a type it does not know, so an unknown type ends as none.
    return HeifCodec::encode(image, type, int(std::lround(props.lossyQuality.value_or(1.0) * 100)));
}

bool write(const QImage& image, const QString& path, const QString& type, qint64 scale)
{
    if (type == Types::png) // the fast encoder, written in parts without one copy of the whole file
        return PngWriter::write(image, path, double(scale));
    // Encoding is complete before the path is touched, so a failed encode leaves an existing file
    // as it was.
    const auto data = encode(image, type, scale);
    if (!data)
        return false;
    return SafeFile::atomicWrite(path, *data).has_value();
}

std::optional<QImage> prepared(const QImage& image, const QString& type)
{
    if (ImageImport::flattensAlpha(type))
        return flattened(image);
    return image;
}

std::optional<QImage> flattened(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QImage opaque(image.size(), QImage::Format_RGB32);
    if (opaque.isNull())
        return std::nullopt;
    opaque.setColorSpace(image.colorSpace());
    // The canvas needs the same pixel ratio as the image: at ratio 2 a 200 pixel wide image is
    // drawn 100 units wide, which covers the 200 pixel canvas exactly.
    opaque.setDevicePixelRatio(image.devicePixelRatio());
    // A new QImage has undefined pixels, so the white has to be laid down before the image is
    // blended over it.
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(QPoint(0, 0), image);
    painter.end();
    return opaque;
}

} // namespace kivano::EditedImageEncoder
