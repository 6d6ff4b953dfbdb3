#pragma once

#include <QImage>
#include <QSize>

class QIODevice;

// Decodes a PNG straight to a reduced size, one row at a time: every stored pixel is added into
// the reduced pixel it falls in (a box filter). Memory held is the reduced image, the sums of one
// reduced row (of all of them for an interlaced file), one stored row and libpng's own buffers,
// whatever the size of the picture: a thumbnail of a long scrolling capture costs a few
// megabytes where a full decode would take hundreds. Every colour type, bit depth, transparency
// and interlacing are read; gamma and colour profiles are not applied.
namespace kivano::PngThumbnail {

struct Decoded {
    // Null when the data is not a PNG that can be read to its last row.
    QImage image;
    // The most memory the decoder held at once, in bytes: libpng's allocations, the row, the
    // per-pixel sums and the reduced image.
    qint64 peakBytes = 0;
};

// `size` is the reduced width and height; each is clamped to the stored one.
Decoded decode(QIODevice& device, QSize size);

} // namespace kivano::PngThumbnail
