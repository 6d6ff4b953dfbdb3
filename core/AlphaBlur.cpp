#include "core/AlphaBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kivano {

namespace {

// One running-sum box pass of radius r over `count` samples `stride` apart.
void boxPass(uchar* data, int count, qsizetype stride, int r, std::vector<uchar>& scratch)
{
    scratch.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        scratch[size_t(i)] = data[i * stride];
    const int window = 2 * r + 1;
    int sum = 0;
    for (int i = -r; i <= r; ++i)
        sum += scratch[size_t(std::clamp(i, 0, count - 1))];
    for (int i = 0; i < count; ++i) {
        data[i * stride] = uchar((sum + window / 2) / window);
        sum += scratch[size_t(std::min(i + r + 1, count - 1))];
        sum -= scratch[size_t(std::max(i - r, 0))];
    }
}

} // namespace

void AlphaBlur::blur(QImage& alpha, double sigma)
{
    if (!(sigma >= 0.5) || alpha.format() != QImage::Format_Alpha8 || alpha.isNull())
        return;
    // Three boxes of this radius have about the variance of the Gaussian.
    const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    std::vector<uchar> scratch;
    const int w = alpha.width();
    const int h = alpha.height();
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            boxPass(alpha.scanLine(y), w, 1, r, scratch);
        for (int x = 0; x < w; ++x)
            boxPass(alpha.bits() + x, h, alpha.bytesPerLine(), r, scratch);
    }
}

} // namespace kivano
