#pragma once

#include <QImage>
#include <QSet>
#include <QString>
#include <optional>

namespace kivano::EditedImageEncoder {

constexpr double lossyQuality = 0.92;

// What a written image carries besides its pixels.
struct Properties {
    double dpi = 72;
    std::optional<double> lossyQuality;
    friend bool operator==(const Properties&, const Properties&) = default;
};

// The image types this build can write.
QSet<QString> systemEncodableTypes();
bool isLossy(const QString& type);
// The type to write a file of this extension in: its own when writable, else PNG.
QString type(const QString& fileExtension, const QSet<QString>& encodable);
Properties properties(const QString& type, qint64 scale);

// The encoded file in the given type, format chosen explicitly (never from a file name).
std::optional<QByteArray> encode(const QImage& image, const QString& type, qint64 scale);
// Replaces the file with the image atomically (mode 0600); false on failure.
bool write(const QImage& image, const QString& path, const QString& type, qint64 scale);

// The image ready for a type: flattened over white where the type keeps no transparency.
std::optional<QImage> prepared(const QImage& image, const QString& type);
std::optional<QImage> flattened(const QImage& image);

} // namespace kivano::EditedImageEncoder
