/*
 * Reads size, orientation and resolution from the first directory of a TIFF structure that starts
 * at a given base within a device. The 8-byte header fixes the byte order and locates the
 * directory, whose entries are loaded as one block and scanned once. Offsets in the structure
 * count from the base. A bad header or truncated directory gives no result, whereas a missing or
 * malformed entry does not fail the read. The device's position is not restored.
 */
#include "core/capture/TiffDirectory.h"

#include <QIODevice>
#include <QtEndian>
#include <cmath>

namespace kivano {

namespace {

enum Tag : quint16 {
    imageWidth = 256,
    imageLength = 257,
    orientationTag = 274,
    xResolution = 282,
    resolutionUnit = 296,
};
enum FieldType : quint16 { typeShort = 3, typeLong = 4, typeRational = 5 };

// A directory holds at most this many entries we look at; more means a damaged file.
constexpr quint32 kMaxEntries = 4096;

class Structure {
public:
    Structure(QIODevice& device, qint64 base, bool bigEndian) : device_(device), base_(base), big_(bigEndian) {}

    QByteArray bytes(qint64 offset, qint64 count) const
    {
        const qint64 at = base_ + offset;
        // The result is either all `count` bytes or empty, so callers test only for emptiness
        // before indexing into it.
        if (offset < 0 || at > device_.size() - count || !device_.seek(at))
            return {};
        QByteArray data = device_.read(count);
        return data.size() == count ? data : QByteArray();
    }
    quint16 u16(const char* p) const
    {
        return big_ ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    }
    quint32 u32(const char* p) const
    {
        return big_ ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
    }

    // The integer held in an entry's value field, for SHORT and LONG entries of count 1.
    std::optional<qint64> integer(const char* entry) const
    {
        const quint16 type = u16(entry + 2);
        if (u32(entry + 4) != 1)
            return std::nullopt;
        // A SHORT fills the first two bytes of the four-byte field in either byte order; reading
        // all four would turn a big-endian 6 into 393216.
        if (type == typeShort)
            return u16(entry + 8);
        if (type == typeLong)
            return u32(entry + 8);
        return std::nullopt;
    }

    std::optional<double> rational(const char* entry) const
    {
        if (u16(entry + 2) != typeRational || u32(entry + 4) < 1)
            return std::nullopt;
        // Eight bytes do not fit the value field, so it holds the offset of the numerator and
        // denominator; of several values only the first is read.
        const QByteArray value = bytes(u32(entry + 8), 8);
        if (value.isEmpty())
            return std::nullopt;
        const quint32 denominator = u32(value.constData() + 4);
        if (denominator == 0)
            return std::nullopt;
        return double(u32(value.constData())) / double(denominator);
    }

private:
    QIODevice& device_;
    qint64 base_;
    bool big_;
};

} // namespace

std::optional<TiffDirectory> TiffDirectory::read(QIODevice& device, qint64 base)
{
    if (base < 0 || base > device.size() - 8 || !device.seek(base))
        return std::nullopt;
    const QByteArray header = device.read(8);
    if (header.size() != 8)
        return std::nullopt;
    bool big = false;
    if (header.startsWith(QByteArrayLiteral("II\x2A\x00")))
        big = false;
    else if (header.startsWith(QByteArrayLiteral("MM\x00\x2A")))
        big = true;
    else
        return std::nullopt;
    const Structure tiff(device, base, big);
    const quint32 directory = tiff.u32(header.constData() + 4);
    const QByteArray countBytes = tiff.bytes(directory, 2);
    if (countBytes.isEmpty())
        return std::nullopt;
    const quint32 count = std::min<quint32>(tiff.u16(countBytes.constData()), kMaxEntries);
    const QByteArray entries = tiff.bytes(qint64(directory) + 2, qint64(count) * 12);
    // A directory with no entries also yields an empty array, so the count tells it from a failed
    // read.
    if (entries.isEmpty() && count > 0)
        return std::nullopt;

    TiffDirectory result;
    std::optional<double> resolution;
    int unit = 2; // inches unless the file says otherwise
    for (quint32 i = 0; i < count; ++i) {
        const char* entry = entries.constData() + i * 12;
        switch (tiff.u16(entry)) {
        case imageWidth: result.width = tiff.integer(entry); break;
        case imageLength: result.height = tiff.integer(entry); break;
        case orientationTag:
            if (const auto value = tiff.integer(entry))
                result.orientation = int(*value);
            break;
        case xResolution: resolution = tiff.rational(entry); break;
        case resolutionUnit:
            if (const auto value = tiff.integer(entry))
                unit = int(*value);
            break;
        default: break;
        }
    }
    // Combined only after the loop, so the two entries may come in either order. Unit 3 is per
    // centimetre: 100 becomes 254 dpi. Any unit but 2 or 3 leaves dpi untouched.
    if (resolution && std::isfinite(*resolution) && *resolution > 0) {
        if (unit == 2)
            result.dpi = *resolution;
        else if (unit == 3)
            result.dpi = *resolution * 2.54;
    }
    return result;
}

} // namespace kivano
