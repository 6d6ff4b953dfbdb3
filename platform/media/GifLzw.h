#pragma once

#include <QByteArray>
#include <cstdint>
#include <span>

// The LZW coding of a GIF frame's pixels.
namespace kivano::GifLzw {

// Appends a frame's image data to `out`: the minimum code size `bits` (2 to 8; every index is
// below 1 << bits), the indices compressed into data sub-blocks of at most 255 bytes, and the
// block terminator.
void append(QByteArray& out, std::span<const std::uint8_t> indices, int bits);

} // namespace kivano::GifLzw
