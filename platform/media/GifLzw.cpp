#include "platform/media/GifLzw.h"

#include <algorithm>
#include <vector>

namespace kivano::GifLzw {

namespace {

constexpr int kLargestCode = 4095;
constexpr int kCodeBits = 12;
constexpr int kSlotBits = 14; // four slots for each code keeps the probes short
constexpr std::uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr int kLongestBlock = 255;

// Writes codes of varying widths, least significant bit first, into data sub-blocks.
class CodeWriter {
public:
    explicit CodeWriter(QByteArray& out)
        : out_(out)
    {
        openBlock();
    }

    void put(int code, int width)
    {
        pending_ |= std::uint64_t(code) << count_;
        count_ += width;
        for (; count_ >= 8; count_ -= 8, pending_ >>= 8)
            putByte(char(pending_ & 0xff));
    }

    // Writes the last bits and the block terminator.
    void finish()
    {
        if (count_ > 0)
            putByte(char(pending_ & 0xff));
        const auto length = out_.size() - lengthAt_ - 1;
        out_[lengthAt_] = char(length);
        if (length > 0)
            out_.append('\0');
    }

private:
    void openBlock()
    {
        lengthAt_ = out_.size();
        out_.append('\0');
    }

    void putByte(char byte)
    {
        if (out_.size() - lengthAt_ - 1 == kLongestBlock) {
            out_[lengthAt_] = char(kLongestBlock);
            openBlock();
        }
        out_.append(byte);
    }

    QByteArray& out_;
    qsizetype lengthAt_ = 0;
    std::uint64_t pending_ = 0;
    int count_ = 0;
};

// The strings met so far: a code and the index that follows it, to the code of the longer string.
// A slot holds (string << 12) | code; strings always have codes above the clear code, so 0 is free.
class Dictionary {
public:
    Dictionary()
        : slots_(size_t(1) << kSlotBits, 0)
    {
    }

    void clear() { std::fill(slots_.begin(), slots_.end(), 0); }

    // The code of `prefix` followed by `index`, or -1 with `slot` where to add it.
    int find(int prefix, int index, std::uint32_t& slot) const
    {
        const std::uint32_t string = (std::uint32_t(prefix) << 8) | std::uint32_t(index);
        for (slot = (string * 2654435761u) >> (32 - kSlotBits);; slot = (slot + 1) & kSlotMask) {
            const std::uint32_t held = slots_[slot];
            if (held == 0)
                return -1;
            if (held >> kCodeBits == string)
                return int(held & kLargestCode);
        }
    }

    void add(std::uint32_t slot, int prefix, int index, int code)
    {
        slots_[slot] = (((std::uint32_t(prefix) << 8) | std::uint32_t(index)) << kCodeBits) | std::uint32_t(code);
    }

private:
    std::vector<std::uint32_t> slots_;
};

} // namespace

void append(QByteArray& out, std::span<const std::uint8_t> indices, int bits)
{
    out.append(char(bits));
    CodeWriter writer(out);
    const int clearCode = 1 << bits;
    const int endCode = clearCode + 1;
    int width = bits + 1;
    writer.put(clearCode, width);
    if (!indices.empty()) {
        Dictionary dictionary;
        int next = endCode + 1;
        int prefix = indices[0];
        for (const std::uint8_t index : indices.subspan(1)) {
            std::uint32_t slot = 0;
            const int code = dictionary.find(prefix, index, slot);
            if (code >= 0) {
                prefix = code;
                continue;
            }
            writer.put(prefix, width);
            dictionary.add(slot, prefix, index, next);
            if (next >= (1 << width))
                ++width;
            if (next == kLargestCode) {
                writer.put(clearCode, width);
                dictionary.clear();
                width = bits + 1;
                next = endCode;
            }
            ++next;
            prefix = index;
        }
        writer.put(prefix, width);
    }
    writer.put(endCode, width);
    writer.finish();
}

} // namespace kivano::GifLzw
