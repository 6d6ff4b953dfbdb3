#pragma once

#include <QByteArray>
#include <QImage>
#include <QSet>
#include <QSize>
#include <QString>
#include <optional>

namespace kivano::HeifCodec {

// HEIC, HEIF and AVIF through libheif when the build has its headers and the system has the
// library, opened on the first HEIF file; otherwise nothing is readable or writable and these
// files are refused as unsupported.
bool canDecode(const QString& type);

// The primary image's size with the file's own rotation and mirroring applied (decoding
// applies them too, so such files report no EXIF orientation).
std::optional<QSize> size(const QByteArray& data);

// Decodes the primary image; null when it cannot be decoded or would take more than maxBytes.
QImage decode(const QByteArray& data, qint64 maxBytes);

QSet<QString> encodableTypes();

// Encodes at the given quality (0 to 100); none on any failure.
std::optional<QByteArray> encode(const QImage& image, const QString& type, int quality);

} // namespace kivano::HeifCodec
