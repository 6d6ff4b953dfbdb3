#include "platform/media/ScreenPixelsToYuv.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kivano {

namespace {

// Fixed-point BT.709 weights, scaled into limited range (219 levels of luma, 224 of chroma).
constexpr int kShift = 14;
constexpr int weight(double w)
{
    return int(w * (1 << kShift) + (w < 0 ? -0.5 : 0.5));
}
constexpr double kLuma = 219.0 / 255, kChroma = 224.0 / 255;
constexpr int kYr = weight(0.2126 * kLuma), kYg = weight(0.7152 * kLuma), kYb = weight(0.0722 * kLuma);
constexpr int kUr = weight(-0.2126 / 1.8556 * kChroma), kUg = weight(-0.7152 / 1.8556 * kChroma),
              kUb = weight(0.5 * kChroma);
constexpr int kVr = weight(0.5 * kChroma), kVg = weight(-0.7152 / 1.5748 * kChroma),
              kVb = weight(-0.0722 / 1.5748 * kChroma);
// Offsets with rounding; chroma sums four pixels, so it shifts two bits more.
constexpr int kYOffset = (16 << kShift) + (1 << (kShift - 1));
constexpr int kCOffset = (128 << (kShift + 2)) + (1 << (kShift + 1));

int red(uint32_t p) { return int(p >> 16 & 0xff); }
int green(uint32_t p) { return int(p >> 8 & 0xff); }
int blue(uint32_t p) { return int(p & 0xff); }

uint8_t luma(uint32_t p)
{
    return uint8_t((kYr * red(p) + kYg * green(p) + kYb * blue(p) + kYOffset) >> kShift);
}

struct Rows {
    const uint32_t* top;
    const uint32_t* bottom;
    uint8_t* yTop;
    uint8_t* yBottom;
    uint8_t* u;
    uint8_t* v;
};

// Pixels [from, to) of a pair of rows, one 2 x 2 block at a time.
void blocks(const Rows& r, int from, int to)
{
    for (int x = from; x < to; x += 2) {
        const uint32_t p[4] = {r.top[x], r.top[x + 1], r.bottom[x], r.bottom[x + 1]};
        r.yTop[x] = luma(p[0]);
        r.yTop[x + 1] = luma(p[1]);
        r.yBottom[x] = luma(p[2]);
        r.yBottom[x + 1] = luma(p[3]);
        const int sr = red(p[0]) + red(p[1]) + red(p[2]) + red(p[3]);
        const int sg = green(p[0]) + green(p[1]) + green(p[2]) + green(p[3]);
        const int sb = blue(p[0]) + blue(p[1]) + blue(p[2]) + blue(p[3]);
        r.u[x / 2] = uint8_t((kUr * sr + kUg * sg + kUb * sb + kCOffset) >> (kShift + 2));
        r.v[x / 2] = uint8_t((kVr * sr + kVg * sg + kVb * sb + kCOffset) >> (kShift + 2));
    }
}

#ifdef __SSE2__
// Eight pixels of each row at a time. A pixel's 32 bits are read as two 16-bit lanes: masked,
// (blue, red); shifted by 8 and masked, (green, the fourth byte), so one multiply-add of each
// with a pair of weights gives the weighted sum as 32 bits.
struct Lanes {
    __m128i blueRed;
    __m128i greenRest;
};

Lanes lanes(__m128i pixels)
{
    const __m128i mask = _mm_set1_epi32(0x00ff00ff);
    return {_mm_and_si128(pixels, mask), _mm_and_si128(_mm_srli_epi32(pixels, 8), mask)};
}

__m128i pair(int first, int second)
{
    return _mm_set1_epi32(int(uint32_t(second) << 16 | (uint32_t(first) & 0xffff)));
}

__m128i weighted(Lanes l, __m128i blueRed, __m128i green, __m128i offset, int shift)
{
    const __m128i sum = _mm_add_epi32(_mm_madd_epi16(l.blueRed, blueRed), _mm_madd_epi16(l.greenRest, green));
    return _mm_srai_epi32(_mm_add_epi32(sum, offset), shift);
}

__m128i load(const uint32_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Lanes 0 and 2 of a, then of b; and lanes 1 and 3: the left and right pixels of each block.
__m128i lefts(__m128i a, __m128i b)
{
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}
__m128i rights(__m128i a, __m128i b)
{
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

void storeLuma(uint8_t* at, __m128i first, __m128i second)
{
    const __m128i words = _mm_packs_epi32(first, second);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_packus_epi16(words, words));
}

// Returns the first pixel it left for the blocks above.
int vectorBlocks(const Rows& r, int width)
{
    const __m128i yBlueRed = pair(kYb, kYr), yGreen = pair(kYg, 0), yOffset = _mm_set1_epi32(kYOffset);
    const __m128i uBlueRed = pair(kUb, kUr), uGreen = pair(kUg, 0);
    const __m128i vBlueRed = pair(kVb, kVr), vGreen = pair(kVg, 0), cOffset = _mm_set1_epi32(kCOffset);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const Lanes t0 = lanes(load(r.top + x)), t1 = lanes(load(r.top + x + 4));
        const Lanes b0 = lanes(load(r.bottom + x)), b1 = lanes(load(r.bottom + x + 4));
        storeLuma(r.yTop + x, weighted(t0, yBlueRed, yGreen, yOffset, kShift),
                  weighted(t1, yBlueRed, yGreen, yOffset, kShift));
        storeLuma(r.yBottom + x, weighted(b0, yBlueRed, yGreen, yOffset, kShift),
                  weighted(b1, yBlueRed, yGreen, yOffset, kShift));
        // Sums of each block's four pixels, at most 1020 a lane.
        const __m128i blueRed0 = _mm_add_epi16(t0.blueRed, b0.blueRed), blueRed1 = _mm_add_epi16(t1.blueRed, b1.blueRed);
        const __m128i green0 = _mm_add_epi16(t0.greenRest, b0.greenRest),
                      green1 = _mm_add_epi16(t1.greenRest, b1.greenRest);
        const Lanes block{_mm_add_epi16(lefts(blueRed0, blueRed1), rights(blueRed0, blueRed1)),
                          _mm_add_epi16(lefts(green0, green1), rights(green0, green1))};
        const __m128i u = weighted(block, uBlueRed, uGreen, cOffset, kShift + 2);
        const __m128i v = weighted(block, vBlueRed, vGreen, cOffset, kShift + 2);
        const __m128i words = _mm_packs_epi32(u, v);
        const __m128i bytes = _mm_packus_epi16(words, words);
        const int uBytes = _mm_cvtsi128_si32(bytes), vBytes = _mm_cvtsi128_si32(_mm_srli_si128(bytes, 4));
        __builtin_memcpy(r.u + x / 2, &uBytes, 4);
        __builtin_memcpy(r.v + x / 2, &vBytes, 4);
    }
    return x;
}
#else
int vectorBlocks(const Rows&, int)
{
    return 0;
}
#endif

} // namespace

void screenPixelsToYuv(const uint32_t* pixels, int pixelStride, QSize size, uint8_t* const planes[3],
                       const int planeStrides[3])
{
    for (int y = 0; y + 1 < size.height(); y += 2) {
        const Rows rows{pixels + qsizetype(y) * pixelStride, pixels + qsizetype(y + 1) * pixelStride,
                        planes[0] + qsizetype(y) * planeStrides[0], planes[0] + qsizetype(y + 1) * planeStrides[0],
                        planes[1] + qsizetype(y / 2) * planeStrides[1], planes[2] + qsizetype(y / 2) * planeStrides[2]};
        blocks(rows, vectorBlocks(rows, size.width()), size.width());
    }
}

} // namespace kivano
