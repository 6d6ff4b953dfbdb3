#include "platform/imageio/PngWriter.h"

#include "platform/files/SafeFile.h"
#include "platform/imageio/LargeMemory.h"

#include <QColorSpace>
#include <QThread>
#include <QtEndian>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace kivano::PngWriter {

namespace {

// The image data is one zlib stream, made in stripes of rows on all cores: each stripe is
// filtered (Paeth) and deflated on its own and ends on a full flush, so the pieces join into one
// valid stream. ISA-L's deflate at its level 1 comes within a sixth of zlib's default size on
// screen images (and within a twentieth on photographs) at a sixth of the time zlib takes at
// level 3; one stream from one core would take several times longer still.
constexpr int kCompressionLevel = 1;
// The level's smaller work buffer: its shorter blocks suit their codes better to each part of the
// screen, which makes the file a little smaller than the default buffer does.
constexpr size_t kLevelBufferBytes = ISAL_DEF_LVL1_SMALL;
constexpr quint8 kFilterPaeth = 4;
constexpr int kMinimumStripeRows = 64;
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

// B,G,R,(A) words into R,G,B(,A) bytes. This and the filter are built for AVX2 too (chosen at
// run time where the processor has it): vectorised they take a fifth of the time.
[[gnu::target_clones("avx2", "default")]] void swizzle(const QRgb* in, quint8* out, int width, int channels)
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

// The Paeth filter over whole rows of bytes; written branch-free on 16-bit values, and the rows
// marked as never overlapping, so the compiler vectorises it (which -O2 alone does not do here).
[[gnu::target_clones("avx2", "default"), gnu::optimize("tree-vectorize", "vect-cost-model=dynamic")]] void paeth(
    const quint8* __restrict current, const quint8* __restrict previous, quint8* __restrict out, int bytes, int channels)
{
    for (int i = 0; i < channels; ++i)
        out[i] = quint8(current[i] - previous[i]);
    for (int i = channels; i < bytes; ++i) {
        const short a = current[i - channels], b = previous[i], c = previous[i - channels];
        const short pa = short(std::abs(b - c)), pb = short(std::abs(a - c)), pc = short(std::abs(a + b - 2 * c));
        const short predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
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
        quint8* row = out + qsizetype(y - first) * (1 + bytes);
        row[0] = kFilterPaeth;
        paeth(current, previous, row + 1, bytes, channels);
        std::swap(current, previous);
    }
}

// One stripe of rows, filtered and deflated; its checksum is of the filtered bytes.
struct Stripe {
    int first = 0;
    int last = 0;
    Scratch data;
    size_t size = 0;
    quint32 adler = 1;
    size_t rawBytes = 0;
    bool ok = false;
};

// Rows are filtered a batch at a time into a buffer small enough to stay in the cache while
// deflate reads it, rather than all at once into memory the size of the stripe.
constexpr size_t kBatchBytes = 256 * 1024;

// The most a stripe deflates to: stored blocks at worst (zlib's bound covers their headers), and
// the empty stored block of the flush.
size_t deflatedBound(size_t rawBytes)
{
    return compressBound(uLong(rawBytes)) + 16;
}

void encodeStripe(const QImage& words, int channels, bool finalStripe, Stripe& stripe)
{
    const size_t rowBytes = 1 + size_t(words.width()) * channels;
    stripe.rawBytes = size_t(stripe.last - stripe.first) * rowBytes;
    const size_t bound = deflatedBound(stripe.rawBytes);
    stripe.data = Scratch(bound);
    if (!stripe.data)
        return;
    std::vector<quint8> levelBuffer(kLevelBufferBytes);
    const auto stream = std::make_unique<isal_zstream>(); // 80 KiB: too large for a thread's stack
    isal_zstream& z = *stream;
    isal_deflate_init(&z);
    z.level = kCompressionLevel;
    z.level_buf = levelBuffer.data();
    z.level_buf_size = uint32_t(levelBuffer.size());
    z.next_out = stripe.data.data();
    z.avail_out = uint32_t(bound);
    const int batchRows = int(std::max<size_t>(1, kBatchBytes / rowBytes));
    std::vector<quint8> batch(size_t(batchRows) * rowBytes);
    bool ok = true;
    for (int y = stripe.first; ok && y < stripe.last; y += batchRows) {
        const int last = std::min(stripe.last, y + batchRows);
        filterRows(words, channels, y, last, batch.data());
        const size_t bytes = size_t(last - y) * rowBytes;
        stripe.adler = libdeflate_adler32(stripe.adler, batch.data(), bytes);
        z.next_in = batch.data();
        z.avail_in = uint32_t(bytes);
        const bool end = last == stripe.last;
        z.end_of_stream = end && finalStripe;
        z.flush = end && !finalStripe ? FULL_FLUSH : NO_FLUSH;
        ok = isal_deflate(&z) == COMP_OK && z.avail_in == 0;
    }
    // Everything given is out only when the stream has ended, or the flush left it between blocks.
    const isal_zstate_state done = finalStripe ? ZSTATE_END : ZSTATE_NEW_HDR;
    stripe.ok = ok && z.internal_state.state == done;
    stripe.size = bound - z.avail_out;
}

std::vector<Stripe> encodeStripes(const QImage& words, int channels)
{
    const int cores = std::clamp(QThread::idealThreadCount(), 1, 8);
    const int count = std::clamp(words.height() / kMinimumStripeRows, 1, cores);
    const int rows = (words.height() + count - 1) / count;
    std::vector<Stripe> stripes;
    for (int first = 0; first < words.height(); first += rows)
        stripes.push_back(Stripe{first, std::min(words.height(), first + rows)});
    std::vector<std::thread> workers;
    for (size_t i = 1; i < stripes.size(); ++i)
        workers.emplace_back(encodeStripe, std::cref(words), channels, i + 1 == stripes.size(), std::ref(stripes[i]));
    encodeStripe(words, channels, stripes.size() == 1, stripes[0]);
    for (std::thread& worker : workers)
        worker.join();
    return stripes;
}

// An image in another colour space than sRGB (Display P3, say) carries its ICC profile, so
// its colours read back as they were; sRGB and untagged images need none.
void appendColourProfile(QByteArray& out, const QColorSpace& space)
{
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb))
        return;
    const QByteArray profile = space.iccProfile();
    if (profile.isEmpty())
        return;
    uLongf size = compressBound(uLong(profile.size()));
    QByteArray chunk("ICC Profile\0\0", 13); // name, its terminator, deflate
    const qsizetype start = chunk.size();
    chunk.resize(start + qsizetype(size));
    if (compress2(reinterpret_cast<Bytef*>(chunk.data() + start), &size, reinterpret_cast<const Bytef*>(profile.constData()),
                  uLong(profile.size()), Z_BEST_COMPRESSION)
        != Z_OK)
        return;
    chunk.resize(start + qsizetype(size));
    appendChunk(out, "iCCP", chunk.constData(), chunk.size());
}

QByteArray header(const QImage& image, int channels, double scale)
{
    char ihdr[13];
    qToBigEndian<quint32>(quint32(image.width()), ihdr);
    qToBigEndian<quint32>(quint32(image.height()), ihdr + 4);
    ihdr[8] = 8;                        // bits per channel
    ihdr[9] = channels == 3 ? 2 : 6;    // RGB or RGBA
    ihdr[10] = ihdr[11] = ihdr[12] = 0; // deflate, adaptive filtering, no interlace
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(out, "IHDR", ihdr, sizeof ihdr);

    const double dpi = 72.0 * std::max(1.0, std::isfinite(scale) ? scale : 1.0);
    const auto perMetre = quint32(std::lround(std::min(dpi, 1e6) / 0.0254));
    char phys[9];
    qToBigEndian<quint32>(perMetre, phys);
    qToBigEndian<quint32>(perMetre, phys + 4);
    phys[8] = 1; // unit: metre
    appendChunk(out, "pHYs", phys, sizeof phys);
    appendColourProfile(out, image.colorSpace());
    return out;
}

// A PNG in parts, so a large one goes to its file without being copied into one block: the
// chunks before the image data with the data chunk's length, type and zlib header; the
// stripes; the stream's checksum with the data chunk's checksum and the end chunk.
struct Encoding {
    QByteArray head;
    std::vector<Stripe> stripes;
    QByteArray tail;

    QList<QByteArrayView> parts() const
    {
        QList<QByteArrayView> all{QByteArrayView(head)};
        for (const Stripe& stripe : stripes)
            all.append(QByteArrayView(stripe.data.data(), qsizetype(stripe.size)));
        all.append(QByteArrayView(tail));
        return all;
    }
};

std::optional<Encoding> encodeParts(const QImage& image, double scale)
{
    if (image.isNull())
        return std::nullopt;
    const QImage words = asWords(image);
    const int channels = isOpaque(words) ? 3 : 4;
    Encoding encoding{header(words, channels, scale), encodeStripes(words, channels), {}};

    // zlib header: deflate with a 32 KiB window, no dictionary, check bits for the default level.
    const char zlibHeader[2] = {char(0x78), char(0x9C)};
    size_t dataSize = sizeof zlibHeader + 4;
    quint32 adler = 1;
    quint32 crc = libdeflate_crc32(libdeflate_crc32(0, "IDAT", 4), zlibHeader, sizeof zlibHeader);
    for (const Stripe& stripe : encoding.stripes) {
        if (!stripe.ok)
            return std::nullopt;
        dataSize += stripe.size;
        adler = quint32(adler32_combine(adler, stripe.adler, z_off_t(stripe.rawBytes)));
        crc = libdeflate_crc32(crc, stripe.data.data(), stripe.size);
    }
    if (dataSize > 0x7FFFFFFFu)
        return std::nullopt;

    char lengthAndType[8];
    qToBigEndian<quint32>(quint32(dataSize), lengthAndType);
    std::memcpy(lengthAndType + 4, "IDAT", 4);
    encoding.head.append(lengthAndType, 8);
    encoding.head.append(zlibHeader, sizeof zlibHeader);
    char adlerBytes[4];
    qToBigEndian<quint32>(adler, adlerBytes);
    crc = libdeflate_crc32(crc, adlerBytes, 4);
    char crcBytes[4];
    qToBigEndian<quint32>(crc, crcBytes);
    encoding.tail.append(adlerBytes, 4);
    encoding.tail.append(crcBytes, 4);
    appendChunk(encoding.tail, "IEND", nullptr, 0);
    return encoding;
}

} // namespace

QByteArray encode(const QImage& image, double scale)
{
    const std::optional<Encoding> encoding = encodeParts(image, scale);
    if (!encoding)
        return {};
    QByteArray png;
    for (const QByteArrayView part : encoding->parts())
        png.append(part);
    return png;
}

bool write(const QImage& image, const QString& path, double scale)
{
    const std::optional<Encoding> encoding = encodeParts(image, scale);
    return encoding && SafeFile::atomicWrite(path, encoding->parts());
}

} // namespace kivano::PngWriter
