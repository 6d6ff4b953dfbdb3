/*
 * Recognises an image by its leading bytes and reads its size, orientation and resolution from the
 * headers. ImageInfo::probe reads up to 64 bytes and picks a reader: PNG, JPEG and WebP are then
 * walked block by block on the device, while GIF, BMP and the brand check use those first bytes
 * alone. TIFF data, whether a whole file or an embedded EXIF block, goes to TiffDirectory. The
 * walks keep absolute offsets and read through readAt, so no step depends on where the last read
 * stopped.
 */
#include "core/capture/ImageInfo.h"

#include "core/capture/ImageImport.h"
#include "core/capture/TiffDirectory.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>
#include <cstdlib>

namespace kivano {

namespace {

namespace Types = ImageImport::Types;

// Header walks stop after this many chunks or segments: a real file needs a handful.
constexpr int kMaxBlocks = 4096;

// Returns exactly `count` bytes or an empty array, so callers need only test for empty. The end is
// checked by subtracting from the size, because adding a large offset and count could overflow.
QByteArray readAt(QIODevice& device, qint64 offset, qint64 count)
{
    if (offset < 0 || count < 0 || offset > device.size() - count || !device.seek(offset))
        return {};
    QByteArray data = device.read(count);
    return data.size() == count ? data : QByteArray();
}

// These four helpers do not check the length: the caller must already hold two or four bytes from
// `at` on.
quint16 be16(const QByteArray& b, int at) { return qFromBigEndian<quint16>(b.constData() + at); }
quint32 be32(const QByteArray& b, int at) { return qFromBigEndian<quint32>(b.constData() + at); }
quint16 le16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 le32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }

// An EXIF orientation replaces the current one, but EXIF resolution only fills a gap, so a density
// already read from the format's own header wins.
void applyExif(ImageInfo& info, QIODevice& device, qint64 tiffStart)
{
    if (const auto exif = TiffDirectory::read(device, tiffStart)) {
        if (exif->orientation)
            info.orientation = exif->orientation;
        if (!info.dpi && exif->dpi)
            info.dpi = exif->dpi;
    }
}

std::optional<ImageInfo> probePng(QIODevice& device)
{
    ImageInfo info{Types::png};
    // The 16 bytes after the signature hold the first chunk's length, type, width and height; a
    // file cut off before their end is refused.
    if (readAt(device, 8, 16).isEmpty())
        return std::nullopt;
    qint64 offset = 8;
    for (int block = 0; block < kMaxBlocks; ++block) {
        const QByteArray head = readAt(device, offset, 8);
        if (head.isEmpty())
            break;
        const quint32 length = be32(head, 0);
        const QByteArray type = head.mid(4, 4);
        const qint64 data = offset + 8;
        if (block == 0 && (type != "IHDR" || length < 8))
            return std::nullopt;
        if (type == "IHDR") {
            const QByteArray ihdr = readAt(device, data, 8);
            if (ihdr.isEmpty())
                return std::nullopt;
            info.pixelWidth = be32(ihdr, 0);
            info.pixelHeight = be32(ihdr, 4);
        } else if (type == "pHYs" && length >= 9) {
            const QByteArray phys = readAt(device, data, 9);
            // Unit 1 means pixels per metre, and an inch is 0.0254 m: 2835 gives about 72 dpi.
            // Only the horizontal value is used.
            if (!phys.isEmpty() && phys.at(8) == 1)
                info.dpi = be32(phys, 0) * 0.0254;
        } else if (type == "eXIf") {
            // A PNG stores the TIFF data directly, without the "Exif" prefix that JPEG puts before
            // it.
            applyExif(info, device, data);
        } else if (type == "IDAT" || type == "IEND") {
            // Leaves the loop at the pixel data, so chunks that come after it are not looked at.
            break;
        }
        // The length leaves out the 8-byte head and the 4-byte checksum: a header chunk at 8 with
        // length 13 puts the next one at 16 + 13 + 4 = 33.
        offset = data + qint64(length) + 4;
    }
    return info;
}

bool isStartOfFrame(quint8 marker)
{
    // The three exceptions lie in the same range but are no frame headers: C4 defines Huffman
    // tables, C8 is reserved and CC sets arithmetic coding conditions.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<ImageInfo> probeJpeg(QIODevice& device)
{
    ImageInfo info{Types::jpeg};
    // Held back until the walk ends, so that a JFIF density wins whichever of the two segments
    // comes first.
    std::optional<double> exifDpi;
    // Skips the two-byte start-of-image marker.
    qint64 offset = 2;
    for (int block = 0; block < kMaxBlocks; ++block) {
        const QByteArray head = readAt(device, offset, 4);
        if (head.isEmpty() || quint8(head.at(0)) != 0xFF)
            break;
        const quint8 marker = quint8(head.at(1));
        if (marker == 0xFF) { // fill byte
            offset += 1;
            continue;
        }
        // These markers stand alone, with no length field after them, so only their own two bytes
        // are skipped.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            offset += 2;
            continue;
        }
        // End of image or start of scan: no more headers to walk before the compressed data.
        if (marker == 0xD9 || marker == 0xDA)
            break;
        const quint16 length = be16(head, 2);
        // The length counts its own two bytes, so a smaller value cannot be right.
        if (length < 2)
            break;
        const qint64 data = offset + 4;
        if (isStartOfFrame(marker)) {
            const QByteArray frame = readAt(device, data, 5);
            if (!frame.isEmpty()) {
                // The frame holds one byte of precision, then the height before the width.
                info.pixelHeight = be16(frame, 1);
                info.pixelWidth = be16(frame, 3);
            }
            // The walk ends at the frame header, so density and EXIF segments count only when they
            // come before it.
            break;
        }
        if (marker == 0xE0 && length >= 16) {
            const QByteArray jfif = readAt(device, data, 12);
            if (jfif.startsWith(QByteArrayLiteral("JFIF\0"))) {
                // Unit 1 is dots per inch, 2 is dots per centimetre: a density of 28 with unit 2
                // gives 71.12 dpi. Other units give only an aspect ratio and set no resolution.
                const int units = quint8(jfif.at(7));
                const quint16 density = be16(jfif, 8);
                if (density > 0 && units == 1)
                    info.dpi = density;
                else if (density > 0 && units == 2)
                    info.dpi = density * 2.54;
            }
        } else if (marker == 0xE1 && length >= 16 && !info.orientation) {
            // Other metadata uses this marker too, so the prefix decides; the TIFF data starts
            // after its 6 bytes, and offsets inside it count from there.
            if (readAt(device, data, 6) == QByteArrayLiteral("Exif\0\0")) {
                ImageInfo exif;
                applyExif(exif, device, data + 6);
                info.orientation = exif.orientation;
                exifDpi = exif.dpi;
            }
        }
        // Data begins after the length field, hence the 2 taken off: a segment at 2 with length 16
        // has its data at 6 and its successor at 20.
        offset = data + length - 2;
    }
    if (!info.dpi)
        info.dpi = exifDpi;
    return info;
}

std::optional<ImageInfo> probeGif(const QByteArray& head)
{
    if (head.size() < 10)
        return std::nullopt;
    // This is the logical screen size from the file header, not the size of a single frame.
    return ImageInfo{Types::gif, le16(head, 6), le16(head, 8)};
}

std::optional<ImageInfo> probeBmp(const QByteArray& head)
{
    if (head.size() < 26)
        return std::nullopt;
    ImageInfo info{Types::bmp};
    const quint32 headerSize = le32(head, 14);
    // The old 12-byte header has 16-bit sizes and no resolution.
    if (headerSize == 12) {
        info.pixelWidth = le16(head, 18);
        info.pixelHeight = le16(head, 20);
        return info;
    }
    if (headerSize < 40 || head.size() < 46)
        return std::nullopt;
    info.pixelWidth = std::llabs(qint64(qint32(le32(head, 18))));
    // A negative height marks rows stored from the top down. Widening to 64 bits first lets even
    // the lowest 32-bit value change sign without overflow.
    info.pixelHeight = std::llabs(qint64(qint32(le32(head, 22))));
    const qint32 pelsPerMetre = qint32(le32(head, 38));
    if (pelsPerMetre > 0)
        info.dpi = pelsPerMetre * 0.0254;
    return info;
}

std::optional<ImageInfo> probeWebp(QIODevice& device)
{
    ImageInfo info{Types::webp};
    bool sized = false;
    qint64 offset = 12;
    for (int block = 0; block < kMaxBlocks; ++block) {
        const QByteArray head = readAt(device, offset, 8);
        if (head.isEmpty())
            break;
        const QByteArray type = head.left(4);
        const quint32 length = le32(head, 4);
        const qint64 data = offset + 8;
        if (!sized && type == "VP8X") {
            const QByteArray x = readAt(device, data, 10);
            if (x.isEmpty())
                return std::nullopt;
            // Both sizes are stored less one in 24 bits. The height starts at byte 7, so four
            // bytes are read from byte 6 and the shift drops the width's last byte, which keeps
            // the read inside the 10 bytes.
            info.pixelWidth = 1 + (le32(x, 4) & 0xFFFFFF);
            info.pixelHeight = 1 + (le32(x, 6) >> 8);
            // The walk may go on to the EXIF chunk; this keeps a later frame chunk from replacing
            // the canvas size.
            sized = true;
            if (!(quint8(x.at(0)) & 0x08)) // no EXIF block
                break;
        } else if (!sized && type == "VP8 ") {
            const QByteArray frame = readAt(device, data, 10);
            if (frame.isEmpty() || !frame.mid(3, 3).startsWith("\x9D\x01\x2A"))
                return std::nullopt;
            // The upper two bits of each field are a scaling hint, not part of the size.
            info.pixelWidth = le16(frame, 6) & 0x3FFF;
            info.pixelHeight = le16(frame, 8) & 0x3FFF;
            break;
        } else if (!sized && type == "VP8L") {
            const QByteArray frame = readAt(device, data, 5);
            if (frame.isEmpty() || quint8(frame.at(0)) != 0x2F)
                return std::nullopt;
            // Width and height, each less one, lie in 14 bits next to each other, the width
            // lowest.
            const quint32 bits = le32(frame, 1);
            info.pixelWidth = 1 + (bits & 0x3FFF);
            info.pixelHeight = 1 + ((bits >> 14) & 0x3FFF);
            break;
        } else if (type == "EXIF") {
            // The TIFF data is accepted with or without the JPEG-style prefix.
            const bool prefixed = readAt(device, data, 6) == QByteArrayLiteral("Exif\0\0");
            applyExif(info, device, data + (prefixed ? 6 : 0));
            break;
        }
        // Chunks are padded to an even length: one of 5 bytes takes up 6.
        offset = data + qint64(length) + (length & 1);
    }
    return info;
}

// ISO base media files (HEIF, HEIC, AVIF) name their kind in the brands of the "ftyp" box.
std::optional<ImageInfo> probeBrands(const QByteArray& head)
{
    if (head.size() < 16 || head.mid(4, 4) != "ftyp")
        return std::nullopt;
    // Only brands within the bytes already read count, even when the box claims to be longer.
    const qint64 boxSize = std::min<qint64>(be32(head, 0), head.size());
    QList<QByteArray> brands{head.mid(8, 4)};
    // Starts at 16 because bytes 12 to 15 hold the minor version, not a brand.
    for (qint64 at = 16; at + 4 <= boxSize; at += 4)
        brands.append(head.mid(at, 4));
    const auto any = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            if (brands.contains(QByteArray(name)))
                return true;
        }
        return false;
    };
    // The order matters: AVIF and HEIC files may also list the general "mif1", so the specific
    // brands are tested first.
    if (any({"avif", "avis"}))
        return ImageInfo{Types::avif};
    if (any({"heic", "heix", "heim", "heis", "hevc", "hevx"}))
        return ImageInfo{Types::heic};
    if (any({"mif1", "msf1"}))
        return ImageInfo{Types::heif};
    return std::nullopt;
}

} // namespace

std::optional<ImageInfo> ImageInfo::probe(QIODevice& device)
{
    if (!device.isOpen() || device.isSequential())
        return std::nullopt;
    const QByteArray head = readAt(device, 0, std::min<qint64>(device.size(), 64));
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return probePng(device);
    if (head.startsWith("\xFF\xD8\xFF"))
        return probeJpeg(device);
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return probeGif(head);
    if (head.startsWith("BM"))
        return probeBmp(head);
    // The literals keep their zero bytes, which a plain C string comparison would stop at.
    if (head.startsWith(QByteArrayLiteral("II\x2A\x00")) || head.startsWith(QByteArrayLiteral("MM\x00\x2A"))) {
        const auto tiff = TiffDirectory::read(device, 0);
        if (!tiff)
            return std::nullopt;
        // A directory without a width or height still counts as a TIFF, with that size left at 0.
        return ImageInfo{Types::tiff, tiff->width.value_or(0), tiff->height.value_or(0), tiff->orientation, tiff->dpi};
    }
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return probeWebp(device);
    return probeBrands(head);
}

std::optional<ImageInfo> ImageInfo::probe(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return probe(buffer);
}

bool ImageInfo::isHeifFamily() const
{
    return type == ImageImport::Types::heic || type == ImageImport::Types::heif || type == ImageImport::Types::avif;
}

} // namespace kivano
