/*
 * Makes image files for tests, largely byte by byte, so that headers and metadata can hold values
 * an ordinary encoder would not write. The PNG functions share chunk(), which computes length and
 * checksum, so an altered chunk is still well formed. The functions that take a finished JPEG or
 * PNG return a changed copy and expect the usual layout, with the PNG header chunk first. rowsPng
 * produces its pixels row by row and holds just the compressed stream, so large images need little
 * memory.
 */
#include "support/ImageFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QtEndian>
#include <cmath>
#include <span>
#include <vector>
#include <zlib.h>

namespace kivano::test {

namespace {

quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        // Shifts out one bit at a time. The subtraction gives all ones when the low bit is set and
        // zero otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    qToBigEndian(v, b.data());
    return b;
}

QByteArray be16(quint16 v)
{
    QByteArray b(2, 0);
    qToBigEndian(v, b.data());
    return b;
}

QByteArray chunk(const QByteArray& type, const QByteArray& data)
{
    // The length counts the data alone, while the checksum covers type and data.
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

} // namespace

QImage solidImage(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QByteArray encoded(const QImage& image, const char* format, double dpi, int quality)
{
    QImage tagged = image;
    if (dpi > 0) {
        // Qt stores dots per metre as whole numbers: 72 dpi is 2834.6, stored as 2835, so a reader
        // gets back a value slightly off.
        tagged.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
        tagged.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    writer.write(tagged);
    return data;
}

QByteArray gifBytes(QSize size, QRgb color)
{
    // GIF numbers are little-endian: 300 becomes the bytes 2C 01.
    const auto le16 = [](int v) { return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF); };
    QByteArray gif = "GIF89a" + le16(size.width()) + le16(size.height());
    gif += char(0xF7); // global table of 256 colours
    gif += QByteArray(2, 0);
    // Entry 0 gets the colour and the rest stay black; each pixel is written as index 0.
    QByteArray table(256 * 3, 0);
    table[0] = char(qRed(color));
    table[1] = char(qGreen(color));
    table[2] = char(qBlue(color));
    gif += table;
    gif += ',' + le16(0) + le16(0) + le16(size.width()) + le16(size.height()) + char(0);
    gif += char(8); // minimum code size
    // Nine-bit literal codes with a clear code every 250 pixels, so the table never grows.
    QByteArray stream;
    quint32 bits = 0;
    int count = 0;
    // Packs codes from the lowest bit up. Code 256 emits 00 and leaves one bit set; a following 0
    // then emits 01 and leaves two bits waiting.
    const auto put = [&](int code) {
        bits |= quint32(code) << count;
        count += 9;
        while (count >= 8) {
            stream += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    const int pixels = size.width() * size.height();
    for (int i = 0; i < pixels; ++i) {
        // Also true for the first pixel, so the stream opens with a clear code.
        if (i % 250 == 0)
            put(256);
        put(0);
    }
    // The end code; the bits still waiting after it go out as a last, zero-padded byte.
    put(257);
    if (count > 0)
        stream += char(bits & 0xFF);
    // Data goes in blocks led by a one-byte length, hence at most 255 bytes each; a zero length
    // ends them.
    for (qsizetype at = 0; at < stream.size(); at += 255) {
        const QByteArray block = stream.mid(at, 255);
        gif += char(block.size()) + block;
    }
    gif += char(0);
    gif += ';';
    return gif;
}

QByteArray exifBlock(std::optional<int> orientation, std::optional<double> dpi)
{
    // Big-endian TIFF: header, one directory, then the resolution's rational value.
    QList<QByteArray> entries;
    if (orientation)
        entries.append(be16(274) + be16(3) + be32(1) + be16(quint16(*orientation)) + be16(0));
    // Where the directory ends and the rational begins: 8 for the header, 2 for the entry count,
    // 12 per entry, 4 for the next-directory offset. With orientation and dpi there are 3 entries,
    // so 8 + 2 + 36 + 4 = 50.
    const quint32 directoryEnd = 8 + 2 + quint32(entries.size() + (dpi ? 2 : 0)) * 12 + 4;
    if (dpi) {
        // A rational takes 8 bytes and an entry has room for 4, so the entry holds its offset.
        // Entries are appended in ascending tag order, as TIFF requires.
        entries.append(be16(282) + be16(5) + be32(1) + be32(directoryEnd));
        entries.append(be16(296) + be16(3) + be32(1) + be16(2) + be16(0));
    }
    QByteArray tiff = QByteArray("MM\x00\x2A", 4) + be32(8) + be16(quint16(entries.size()));
    for (const QByteArray& entry : entries)
        tiff += entry;
    tiff += be32(0);
    // Hundredths keep a fractional resolution: 72.5 becomes 7250 over 100.
    if (dpi)
        tiff += be32(quint32(std::lround(*dpi * 100))) + be32(100);
    return tiff;
}

QByteArray jpegWithExif(const QByteArray& jpeg, const QByteArray& exif)
{
    const QByteArray payload = QByteArray("Exif\0\0", 6) + exif;
    // The segment goes right after the two-byte start marker. Its length counts its own two bytes
    // but not the FF E1 before it, and being 16 bits wide it limits the payload to 65533 bytes.
    return jpeg.left(2) + QByteArray("\xFF\xE1", 2) + be16(quint16(payload.size() + 2)) + payload + jpeg.mid(2);
}

QByteArray jpegWithDensity(const QByteArray& jpeg, int units, int density)
{
    QByteArray out = jpeg;
    const qsizetype at = out.indexOf(QByteArray("JFIF\0", 5));
    if (at < 0)
        return out;
    // After the five identifier bytes come two of version, then the units at 7 and the two
    // densities at 8 and 10. A JPEG without this segment is returned unchanged.
    out[at + 7] = char(units);
    out.replace(at + 8, 2, be16(quint16(density)));
    out.replace(at + 10, 2, be16(quint16(density)));
    return out;
}

QByteArray pngWithChunk(const QByteArray& png, const QByteArray& type, const QByteArray& data)
{
    // Signature 8, length and type 8, header data 13, checksum 4: the new chunk goes in at byte
    // 33.
    const qsizetype afterHeader = 8 + 8 + 13 + 4;
    return png.left(afterHeader) + chunk(type, data) + png.mid(afterHeader);
}

QByteArray pngWithPixelsPerMetre(const QByteArray& png, quint32 pixelsPerMetre)
{
    const QByteArray phys = be32(pixelsPerMetre) + be32(pixelsPerMetre) + QByteArray(1, '\x01');
    const qsizetype at = png.indexOf("pHYs");
    if (at < 0)
        return pngWithChunk(png, "pHYs", phys);
    QByteArray out = png;
    // Starts at the length, four bytes before the type, and replaces the whole 21-byte chunk,
    // checksum included.
    out.replace(at - 4, 4 + 4 + 9 + 4, chunk("pHYs", phys));
    return out;
}

QByteArray pngWithSize(const QByteArray& png, QSize claimed)
{
    const qsizetype at = png.indexOf("IHDR");
    // Keeps the five bytes after the size (depth, colour type, compression, filter, interlace).
    // The pixel data is untouched, so it no longer matches the claimed size.
    const QByteArray header = be32(quint32(claimed.width())) + be32(quint32(claimed.height())) + png.mid(at + 12, 5);
    QByteArray out = png;
    out.replace(at - 4, 4 + 4 + 13 + 4, chunk("IHDR", header));
    return out;
}

namespace {

// Deflates rows into one zlib stream as they come.
class RowDeflater {
public:
    RowDeflater() { deflateInit(&z_, 1); }
    ~RowDeflater() { deflateEnd(&z_); }
    void add(const uchar* bytes, size_t size) { run(bytes, size, Z_NO_FLUSH); }
    QByteArray finish()
    {
        run(nullptr, 0, Z_FINISH);
        return out_;
    }

private:
    void run(const uchar* bytes, size_t size, int flush)
    {
        z_.next_in = const_cast<uchar*>(bytes);
        z_.avail_in = uInt(size);
        uchar buffer[1 << 16];
        // Runs again while zlib fills the whole buffer, as more output may be pending.
        do {
            z_.next_out = buffer;
            z_.avail_out = sizeof buffer;
            deflate(&z_, flush);
            out_.append(reinterpret_cast<const char*>(buffer), qsizetype(sizeof buffer - z_.avail_out));
        } while (z_.avail_out == 0 || (flush == Z_FINISH && z_.avail_in > 0));
    }

    z_stream z_{};
    QByteArray out_;
};

// Adam7: first row, first column, row step and column step of each pass.
constexpr int kAdam7[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                              {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
constexpr int kPlain[1][4] = {{0, 0, 1, 1}};

} // namespace

QByteArray rowsPng(QSize size, int channels, const std::function<void(int y, uchar* row)>& fillRow, bool interlaced)
{
    RowDeflater deflater;
    std::vector<uchar> row(size_t(size.width()) * channels);
    std::vector<uchar> filtered(1 + row.size());
    for (const auto& pass : interlaced ? std::span<const int[4]>(kAdam7) : std::span<const int[4]>(kPlain)) {
        for (int y = pass[0]; y < size.height(); y += pass[2]) {
            // Called with the full row even when a pass takes a few of its columns. Interlaced,
            // the same y comes up in several passes, row 0 in four of them, so fillRow must give
            // the same pixels each time.
            fillRow(y, row.data());
            size_t used = 1;
            for (int x = pass[1]; x < size.width(); x += pass[3], used += channels)
                std::copy_n(row.data() + size_t(x) * channels, channels, filtered.data() + used);
            // A pass without columns adds no row, not even a filter byte: at width 4 the second
            // pass, which starts at column 4, is empty.
            if (used > 1)
                deflater.add(filtered.data(), used); // filter byte 0: none
        }
    }
    QByteArray header = be32(quint32(size.width())) + be32(quint32(size.height()));
    header += char(8);
    // PNG colour type 6 is RGB with alpha, 2 is plain RGB, so any channel count other than 4 is
    // labelled RGB and should be 3.
    header += char(channels == 4 ? 6 : 2);
    header += QByteArray(2, 0);
    header += char(interlaced ? 1 : 0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", deflater.finish())
           + chunk("IEND", {});
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, which lets callers poll for one that does not
    // exist yet.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace kivano::test
