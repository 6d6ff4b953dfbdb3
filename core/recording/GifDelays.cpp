/*
 * Walks the block structure of a GIF without decoding pixels. A single cursor moves through
 * header, extensions and images, and the helpers advance it past exactly the parts they read. A
 * control block's delay waits in a pending value until the next image has been read whole, then
 * becomes that frame's entry. The first failed read or unknown block ends the walk with the delays
 * gathered so far.
 */
#include "core/recording/GifDelays.h"

#include <optional>

namespace kivano::GifDelays {

namespace {

constexpr double kDefaultDelay = 0.1;

// Reads the bytes front to back; every read past the end fails.
class Cursor {
public:
    explicit Cursor(const QByteArray& bytes)
        : bytes_(bytes)
    {
    }
    std::optional<int> byte()
    {
        if (pos_ >= bytes_.size())
            return std::nullopt;
        // The cast matters where char is signed: a byte above 127 would otherwise come out
        // negative.
        return quint8(bytes_[pos_++]);
    }
    bool skip(qsizetype count)
    {
        // Comparing with the bytes left, not with a sum, cannot overflow and keeps the position
        // within the data.
        if (count > bytes_.size() - pos_)
            return false;
        pos_ += count;
        return true;
    }
    std::optional<QByteArray> take(qsizetype count)
    {
        if (count > bytes_.size() - pos_)
            return std::nullopt;
        const QByteArray part = bytes_.mid(pos_, count);
        pos_ += count;
        return part;
    }
    // Skips data sub-blocks up to their zero-length terminator.
    bool skipSubBlocks()
    {
        for (;;) {
            const std::optional<int> size = byte();
            if (!size)
                return false;
            if (*size == 0)
                return true;
            if (!skip(*size))
                return false;
        }
    }

private:
    // Only a reference, so the bytes must outlive the cursor.
    const QByteArray& bytes_;
    qsizetype pos_ = 0;
};

bool skipColorTable(Cursor& cursor, int packed)
{
    if (!(packed & 0x80))
        return true;
    // The low three bits give the table size as a power of two: 7 means 256 colours of 3 bytes, so
    // 768 bytes are skipped.
    return cursor.skip(3 * (1 << ((packed & 0x07) + 1)));
}

// A graphics control extension: its delay in seconds, when its block is whole.
std::optional<double> controlDelay(Cursor& cursor)
{
    const std::optional<int> size = cursor.byte();
    if (!size)
        return std::nullopt;
    const std::optional<QByteArray> block = cursor.take(*size);
    if (!block || !cursor.skipSubBlocks())
        return std::nullopt;
    // A block too short to hold the delay field still counts as read, with the default delay;
    // returning none would end the walk.
    if (block->size() < 3)
        return kDefaultDelay;
    // The low byte comes first: 0x2C then 0x01 is 300 centiseconds, or 3 s.
    return (quint8(block->at(1)) | (quint8(block->at(2)) << 8)) / 100.0;
}

} // namespace

QList<double> of(const QByteArray& bytes)
{
    QList<double> delays;
    if (!bytes.startsWith("GIF87a") && !bytes.startsWith("GIF89a"))
        return delays;
    Cursor cursor(bytes);
    // Six signature bytes and seven of screen descriptor; byte 10 holds the colour table flags.
    const std::optional<QByteArray> screen = cursor.take(13);
    if (!screen || !skipColorTable(cursor, quint8(screen->at(10))))
        return delays;
    std::optional<double> pending;
    for (;;) {
        const std::optional<int> introducer = cursor.byte();
        if (!introducer || *introducer == 0x3B)
            return delays;
        if (*introducer == 0x21) {
            const std::optional<int> label = cursor.byte();
            if (!label)
                return delays;
            if (*label == 0xF9) {
                pending = controlDelay(cursor);
                if (!pending)
                    return delays;
            } else if (!cursor.skipSubBlocks()) {
                // Other extensions leave the pending delay alone, so a comment between a control
                // block and its image does not lose it.
                return delays;
            }
        } else if (*introducer == 0x2C) {
            const std::optional<QByteArray> descriptor = cursor.take(9);
            // After the optional local colour table come one byte of LZW code size and the image
            // data. An image cut short fails here and adds no delay.
            if (!descriptor || !skipColorTable(cursor, quint8(descriptor->at(8))) || !cursor.skip(1)
                || !cursor.skipSubBlocks())
                return delays;
            delays.append(pending.value_or(kDefaultDelay));
            // A delay serves one frame; without the reset the next frame lacking a control block
            // would inherit it.
            pending.reset();
        } else {
            return delays;
        }
    }
}

double total(const QByteArray& bytes)
{
    double sum = 0;
    for (double delay : of(bytes))
        sum += delay;
    return sum;
}

} // namespace kivano::GifDelays
