#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class QIODevice;

namespace kivano {

// Type, size, orientation and resolution of the first image of a file, read from its headers
// without decoding any pixels.
struct ImageInfo {
    QString type;
    qint64 pixelWidth = 0;
    qint64 pixelHeight = 0;
    std::optional<int> orientation;
    std::optional<double> dpi;

    // Recognises the accepted formats by content, never by name. The device must allow seeking.
    // HEIF-family files are recognised by their brand only; their size is left at 0.
    static std::optional<ImageInfo> probe(QIODevice& device);
    static std::optional<ImageInfo> probe(const QByteArray& data);

    bool isHeifFamily() const;

    friend bool operator==(const ImageInfo&, const ImageInfo&) = default;
};

} // namespace kivano
