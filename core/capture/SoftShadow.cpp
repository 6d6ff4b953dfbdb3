/*
 * Builds a tinted, blurred silhouette from an image's alpha. The shape is drawn into an alpha
 * plane padded by the shadow's reach, blurred there in place, then used as a mask over a solid
 * fill of the colour. Padding has to come before blurring, because the passes write only inside
 * the plane and whatever would spread past its edge is lost.
 */
#include "core/capture/SoftShadow.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace kivano {

namespace {

// Radii of three box filters whose sum approximates a Gaussian of σ (Kovesi's widths).
std::array<int, 3> boxRadii(double sigma)
{
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    // Widths must be odd so that a box has a centre pixel. For σ = 5, ideal is about 10.05, so
    // lower drops from 10 to 9 and upper is 11; m rounds 1.5 to 2, giving radii 4, 4 and 5.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3) /
                                (-4.0 * lower - 4));
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i)
        radii[i] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass along a row of `count` samples; outside the row counts as 0.
void boxRow(uchar* line, int count, int radius, std::vector<uchar>& scratch)
{
    scratch.assign(line, line + count);
    const int width = 2 * radius + 1;
    int sum = 0;
    // Starts one sample short of the first window; the loop adds the entering sample before
    // writing, so at i = 0 the sum covers 0 to radius.
    for (int i = 0; i < std::min(radius, count); ++i)
        sum += scratch[size_t(i)];
    for (int i = 0; i < count; ++i) {
        const int entering = i + radius;
        const int leaving = i - radius - 1;
        if (entering < count)
            sum += scratch[size_t(entering)];
        if (leaving >= 0)
            sum -= scratch[size_t(leaving)];
        line[i] = uchar((sum + width / 2) / width);
    }
}

// One box pass down every column at once, row by row, so memory is read in order.
void boxColumns(uchar* bits, int width, int height, qsizetype stride, int radius, std::vector<uchar>& scratch)
{
    std::vector<int> sums(size_t(width), 0);
    scratch.assign(size_t(stride) * size_t(height), 0);
    std::copy(bits, bits + stride * height, scratch.begin());
    const int box = 2 * radius + 1;
    const auto row = [&](int y) { return scratch.data() + qsizetype(y) * stride; };
    for (int y = 0; y < std::min(radius, height); ++y)
        for (int x = 0; x < width; ++x)
            sums[size_t(x)] += row(y)[x];
    for (int y = 0; y < height; ++y) {
        if (y + radius < height)
            for (int x = 0; x < width; ++x)
                sums[size_t(x)] += row(y + radius)[x];
        if (y - radius - 1 >= 0)
            for (int x = 0; x < width; ++x)
                sums[size_t(x)] -= row(y - radius - 1)[x];
        uchar* out = bits + qsizetype(y) * stride;
        for (int x = 0; x < width; ++x)
            out[x] = uchar((sums[size_t(x)] + box / 2) / box);
    }
}

} // namespace

int SoftShadow::reach(double blur)
{
    // Blur 10 gives 15 + 1 = 16 pixels, enough for the 4 + 4 + 5 = 13 that its three boxes spread.
    return int(std::ceil(std::max(0.0, blur) * 1.5)) + 1;
}

void SoftShadow::blurAlpha(QImage& alpha, double sigma)
{
    if (sigma <= 0 || alpha.isNull())
        return;
    std::vector<uchar> scratch;
    const int w = alpha.width();
    const int h = alpha.height();
    const qsizetype stride = alpha.bytesPerLine();
    uchar* bits = alpha.bits();
    for (int radius : boxRadii(sigma)) {
        // A small σ such as 0.5 yields radius 0, a one-pixel box that changes nothing.
        if (radius <= 0)
            continue;
        for (int y = 0; y < h; ++y)
            boxRow(bits + y * stride, w, radius, scratch);
        boxColumns(bits, w, h, stride, radius, scratch);
    }
}

QImage SoftShadow::of(const QImage& shape, double blur, const QColor& color)
{
    const int margin = reach(blur);
    QImage alpha(shape.width() + 2 * margin, shape.height() + 2 * margin, QImage::Format_Alpha8);
    if (alpha.isNull())
        return {};
    alpha.fill(0);
    {
        // The inner scope ends this painter before the blur writes to the plane's bits.
        QPainter painter(&alpha);
        painter.drawImage(QPoint(margin, margin), shape);
    }
    blurAlpha(alpha, blur / 2);
    QImage shadow(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    if (shadow.isNull())
        return {};
    shadow.fill(color);
    QPainter painter(&shadow);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, alpha);
    return shadow;
}

} // namespace kivano
