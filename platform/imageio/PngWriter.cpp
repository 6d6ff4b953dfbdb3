#include "platform/imageio/PngWriter.h"

#include "platform/files/SafeFile.h"

#include <QtEndian>
#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace kivano::PngWriter {

namespace {

// The Paeth filter with libdeflate's fastest level: within a tenth of zlib's default size on
// screen images, in a sixth of its time.
constexpr int kCompressionLevel = 1;
constexpr quint8 kFilterPaeth = 4;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

void appendChunk(QByteArray& out, const char type[4], const char* data, qsizetype size)
{
    char length[4];
    qToBigEndian<quint32>(quint32(size), length);
    out.append(length, 4);
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, size);
    char crc[4];
    qToBigEndian<quint32>(libdeflate_crc32(0, out.constData() + start, size_t(size + 4)), crc);
    out.append(crc, 4);
}

bool isOpaque(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return true;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(row[x]) != 255)
                return false;
    }
    return true;
}

// Pixels as 0xAARRGGBB words: the two 32-bit layouts Qt keeps B,G,R,A in memory.
QImage asWords(const QImage& image)
{
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
        return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// B,G,R,(A) words into R,G,B(,A) bytes.
void swizzle(const QRgb* in, quint8* out, int width, int channels)
{
    if (channels == 3) {
        for (int x = 0; x < width; ++x, out += 3) {
            out[0] = quint8(qRed(in[x]));
            out[1] = quint8(qGreen(in[x]));
            out[2] = quint8(qBlue(in[x]));
        }
        return;
    }
    for (int x = 0; x < width; ++x, out += 4) {
        out[0] = quint8(qRed(in[x]));
        out[1] = quint8(qGreen(in[x]));
        out[2] = quint8(qBlue(in[x]));
        out[3] = quint8(qAlpha(in[x]));
    }
}

// The Paeth filter over whole rows of bytes; written branch-free so the compiler vectorises it.
void paeth(const quint8* current, const quint8* previous, quint8* out, int bytes, int channels)
{
    for (int i = 0; i < channels; ++i)
        out[i] = quint8(current[i] - previous[i]);
    for (int i = channels; i < bytes; ++i) {
        const int a = current[i - channels], b = previous[i], c = previous[i - channels];
        const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        const int predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        out[i] = quint8(current[i] - predicted);
    }
}

// Filters rows [first, last) of the image into `out`, one filter byte and the row's bytes each.
void filterRows(const QImage& words, int channels, int first, int last, quint8* out)
{
    const int bytes = words.width() * channels;
    std::vector<quint8> rows(2 * size_t(bytes), 0);
    quint8* previous = rows.data();
    quint8* current = rows.data() + bytes;
    if (first > 0)
        swizzle(reinterpret_cast<const QRgb*>(words.constScanLine(first - 1)), previous, words.width(), channels);
    for (int y = first; y < last; ++y) {
        swizzle(reinterpret_cast<const QRgb*>(words.constScanLine(y)), current, words.width(), channels);
        quint8* row = out + qsizetype(y) * (1 + bytes);
        row[0] = kFilterPaeth;
        paeth(current, previous, row + 1, bytes, channels);
        std::swap(current, previous);
    }
}

// Filtering is a third of the work and splits cleanly by rows; compression stays one stream.
QByteArray filtered(const QImage& words, int channels)
{
    const qsizetype stride = 1 + qsizetype(words.width()) * channels;
    QByteArray data(stride * words.height(), Qt::Uninitialized);
    auto* out = reinterpret_cast<quint8*>(data.data());
    const int stripes = std::clamp(int(std::thread::hardware_concurrency()), 1, 8);
    const int rowsPerStripe = (words.height() + stripes - 1) / stripes;
    std::vector<std::thread> workers;
    for (int first = rowsPerStripe; first < words.height(); first += rowsPerStripe)
        workers.emplace_back(filterRows, std::cref(words), channels, first,
                             std::min(words.height(), first + rowsPerStripe), out);
    filterRows(words, channels, 0, std::min(words.height(), rowsPerStripe), out);
    for (std::thread& worker : workers)
        worker.join();
    return data;
}

QByteArray header(const QImage& image, int channels)
{
    char ihdr[13];
    qToBigEndian<quint32>(quint32(image.width()), ihdr);
    qToBigEndian<quint32>(quint32(image.height()), ihdr + 4);
    ihdr[8] = 8;                      // bits per channel
    ihdr[9] = channels == 3 ? 2 : 6;  // RGB or RGBA
    ihdr[10] = ihdr[11] = ihdr[12] = 0; // deflate, adaptive filtering, no interlace
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(out, "IHDR", ihdr, sizeof ihdr);
    return out;
}

void appendResolution(QByteArray& out, double scale)
{
    const double dpi = 72.0 * std::max(1.0, std::isfinite(scale) ? scale : 1.0);
    const auto perMetre = quint32(std::lround(std::min(dpi, 1e6) / 0.0254));
    char phys[9];
    qToBigEndian<quint32>(perMetre, phys);
    qToBigEndian<quint32>(perMetre, phys + 4);
    phys[8] = 1; // unit: metre
    appendChunk(out, "pHYs", phys, sizeof phys);
}

} // namespace

QByteArray encode(const QImage& image, double scale)
{
    if (image.isNull())
        return {};
    const QImage words = asWords(image);
    const int channels = isOpaque(words) ? 3 : 4;
    const QByteArray raw = filtered(words, channels);

    const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(kCompressionLevel));
    if (!compressor)
        return {};
    QByteArray out = header(words, channels);
    appendResolution(out, scale);

    const size_t bound = libdeflate_zlib_compress_bound(compressor.get(), size_t(raw.size()));
    QByteArray idat(qsizetype(bound), Qt::Uninitialized);
    const size_t size = libdeflate_zlib_compress(compressor.get(), raw.constData(), size_t(raw.size()),
                                                 idat.data(), bound);
    if (size == 0)
        return {};
    appendChunk(out, "IDAT", idat.constData(), qsizetype(size));
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

bool write(const QImage& image, const QString& path, double scale)
{
    const QByteArray png = encode(image, scale);
    return !png.isEmpty() && SafeFile::atomicWrite(path, png);
}

} // namespace kivano::PngWriter
