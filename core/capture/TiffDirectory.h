#pragma once

#include <QtGlobal>
#include <optional>

class QIODevice;

namespace kivano {

// The few fields of a TIFF structure's first directory that image headers need: a TIFF file
// itself, or the EXIF block that JPEG, PNG and WebP files carry.
struct TiffDirectory {
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<int> orientation;
    std::optional<double> dpi;

    // `base` is where the TIFF header ("II*\0" or "MM\0*") starts in the device; offsets inside
    // the structure count from there.
    static std::optional<TiffDirectory> read(QIODevice& device, qint64 base);
};

} // namespace kivano
