#include "platform/vision/GreyPage.h"

#include <QPainter>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace kivano::GreyPage {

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
    QImage out(int(std::lround(grey.width() * factor)), int(std::lround(grey.height() * factor)), QImage::Format_Grayscale8);
    const cv::Mat source(grey.height(), grey.width(), CV_8UC1, const_cast<uchar*>(grey.constBits()), size_t(grey.bytesPerLine()));
    cv::Mat target(out.height(), out.width(), CV_8UC1, out.bits(), size_t(out.bytesPerLine()));
    cv::resize(source, target, target.size(), 0, 0, cv::INTER_LINEAR);
    return out;
}

} // namespace kivano::GreyPage
