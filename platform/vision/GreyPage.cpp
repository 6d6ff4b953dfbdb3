#include "platform/vision/GreyPage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace kivano::GreyPage {

namespace {

// Where an output position falls between two source positions: the lower one and the weight
// of the next one in 256ths (the next one is clamped to the edge by the caller).
struct Tap {
    int lower = 0;
    int weight = 0;
};

std::vector<Tap> taps(int sourceLength, int length, double factor)
{
    std::vector<Tap> result(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        const double at = std::clamp((i + 0.5) / factor - 0.5, 0.0, double(sourceLength - 1));
        const int lower = int(at);
        result[size_t(i)] = {lower, int(std::lround((at - lower) * 256))};
    }
    return result;
}

} // namespace

QImage of(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        QImage source = image;
        source.setDevicePixelRatio(1);
        painter.drawImage(0, 0, source);
    }
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

QImage enlarged(const QImage& grey, double factor)
{
    const int width = int(std::lround(grey.width() * factor));
    const int height = int(std::lround(grey.height() * factor));
    QImage out(width, height, QImage::Format_Grayscale8);
    const std::vector<Tap> columns = taps(grey.width(), width, factor);
    const std::vector<Tap> rows = taps(grey.height(), height, factor);
    const int lastColumn = grey.width() - 1;
    const int lastRow = grey.height() - 1;
    std::vector<int> blended(static_cast<size_t>(grey.width()));
    for (int y = 0; y < height; ++y) {
        const Tap row = rows[size_t(y)];
        const uchar* above = grey.constScanLine(row.lower);
        const uchar* below = grey.constScanLine(std::min(row.lower + 1, lastRow));
        for (int x = 0; x <= lastColumn; ++x)
            blended[size_t(x)] = above[x] * (256 - row.weight) + below[x] * row.weight;
        uchar* line = out.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const Tap column = columns[size_t(x)];
            const int left = blended[size_t(column.lower)];
            const int right = blended[size_t(std::min(column.lower + 1, lastColumn))];
            line[x] = uchar((left * (256 - column.weight) + right * column.weight + (1 << 15)) >> 16);
        }
    }
    return out;
}

} // namespace kivano::GreyPage
