#include "platform/vision/GreyPage.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace kivano::GreyPage {

namespace {

// The background of a spot is the median of the mean greys of the square cells around it,
// cells of `kCell` pixels, `kCellsAcross` to a side: text covers less than half of such a window.
constexpr int kCell = 8;
constexpr int kCellsAcross = 5;
constexpr int kMidGrey = 128;

cv::Mat pixelsOf(QImage& grey)
{
    return {grey.height(), grey.width(), CV_8UC1, grey.bits(), size_t(grey.bytesPerLine())};
}

// The image with its transparent areas drawn over white, as 32-bit colour.
QImage overWhite(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_RGB32);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    QImage source = image;
    source.setDevicePixelRatio(1);
    painter.drawImage(0, 0, source);
    return flat;
}

} // namespace

QImage of(const QImage& image)
{
    QImage colour = overWhite(image);
    QImage grey(colour.size(), QImage::Format_Grayscale8);
    cv::Mat target = pixelsOf(grey);
    cv::cvtColor(cv::Mat(colour.height(), colour.width(), CV_8UC4, colour.bits(), size_t(colour.bytesPerLine())), target,
                 cv::COLOR_BGRA2GRAY);
    return grey;
}

QImage enlarged(const QImage& grey, double factor)
{
    QImage out(int(std::lround(grey.width() * factor)), int(std::lround(grey.height() * factor)), QImage::Format_Grayscale8);
    const cv::Mat source(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()), size_t(grey.bytesPerLine()));
    cv::Mat target = pixelsOf(out);
    cv::resize(source, target, target.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

QImage darkOnLight(QImage grey)
{
    cv::Mat page = pixelsOf(grey);
    cv::Mat cells;
    cv::resize(page, cells, {std::max(1, page.cols / kCell), std::max(1, page.rows / kCell)}, 0, 0, cv::INTER_AREA);
    cv::medianBlur(cells, cells, kCellsAcross);
    cv::Mat dark = cells < kMidGrey;
    cv::resize(dark, dark, page.size(), 0, 0, cv::INTER_NEAREST);
    cv::bitwise_not(page, page, dark);
    return grey;
}

} // namespace kivano::GreyPage
