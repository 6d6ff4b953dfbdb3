#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

namespace kivano::test {

// Encoded image fixtures made in memory, with the metadata tests need written by hand.

// An image of one colour (ARGB32 so transparency survives where the format keeps it).
QImage solidImage(QSize size, QColor color = QColor(40, 120, 200));
// Encodes with Qt's writer; dpi > 0 sets the resolution the format stores.
QByteArray encoded(const QImage& image, const char* format, double dpi = 0, int quality = -1);
// A GIF of one colour (Qt reads GIFs but cannot write them).
QByteArray gifBytes(QSize size, QRgb color = qRgb(40, 120, 200));
// A TIFF structure holding an orientation and, optionally, a resolution in dots per inch.
QByteArray exifBlock(std::optional<int> orientation, std::optional<double> dpi = std::nullopt);
// A JPEG with an EXIF segment right after its start marker.
QByteArray jpegWithExif(const QByteArray& jpeg, const QByteArray& exif);
// A JPEG whose JFIF density is replaced (units 1 = per inch, 2 = per centimetre).
QByteArray jpegWithDensity(const QByteArray& jpeg, int units, int density);
// A PNG with an extra chunk right after IHDR (CRC included).
QByteArray pngWithChunk(const QByteArray& png, const QByteArray& type, const QByteArray& data);
// A PNG whose pHYs chunk says the given pixels per metre (added when missing).
QByteArray pngWithPixelsPerMetre(const QByteArray& png, quint32 pixelsPerMetre);

// A PNG whose header claims another size (the pixel data is left as it was).
QByteArray pngWithSize(const QByteArray& png, QSize claimed);
// A PNG of 8-bit RGB (channels 3) or RGBA (channels 4) pixels made row by row, so a test can
// have a picture far larger than it could hold decoded. `fillRow` writes row y's bytes.
// Interlaced files (Adam7) call it again for each pass.
QByteArray rowsPng(QSize size, int channels, const std::function<void(int y, uchar* row)>& fillRow,
                   bool interlaced = false);

bool writeFile(const QString& path, const QByteArray& data);
QByteArray readFile(const QString& path);

} // namespace kivano::test
