#pragma once

#include <QSize>
#include <cstdint>

namespace kivano {

// Screen pixels (32 bits, 0xffRRGGBB, full range) into the three planes of a BT.709
// limited-range YUV 4:2:0 picture of the same size; each chroma sample is the mean of its 2 x 2
// pixels. Both sides of `size` are even.
void screenPixelsToYuv(const uint32_t* pixels, int pixelStride, QSize size, uint8_t* const planes[3],
                       const int planeStrides[3]);

} // namespace kivano
