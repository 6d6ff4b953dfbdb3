#include "platform/media/PictureConverter.h"

#include <QColor>
#include <QRandomGenerator>
#include <cmath>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

using namespace kivano;

namespace {

struct Yuv {
    int y, cb, cr;
};

// The sample at the middle of each plane.
Yuv middle(const AVFrame& picture)
{
    const int x = picture.width / 2, y = picture.height / 2;
    return {picture.data[0][y * picture.linesize[0] + x], picture.data[1][y / 2 * picture.linesize[1] + x / 2],
            picture.data[2][y / 2 * picture.linesize[2] + x / 2]};
}

QImage filled(QSize size, QColor colour, QImage::Format format)
{
    QImage image(size, format);
    image.fill(colour);
    return image;
}

} // namespace

// BT.709 in limited range; BT.601 would give red a luma of 81 and a blue difference of 90.
TEST(PictureConverter, ScreenColoursBecomeBt709LimitedRangeWhateverTheImageFormatAndSize)
{
    struct Case {
        QColor colour;
        Yuv expected;
    };
    const Case cases[] = {
        {Qt::white, {235, 128, 128}}, {Qt::black, {16, 128, 128}}, {Qt::red, {63, 102, 240}},
        {Qt::green, {173, 42, 26}},   {Qt::blue, {32, 240, 118}},
    };
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied,
                                      QImage::Format_RGB888};
    PictureConverter converter(QSize(64, 48));
    // Each size in turn for every colour: a converter keeps its colours from one picture to the next.
    for (const QSize size : {QSize(64, 48), QSize(130, 98)})
        for (const Case& c : cases)
            for (const QImage::Format format : formats) {
                SCOPED_TRACE(c.colour.name().toStdString() + " format " + std::to_string(int(format)) + " from "
                             + std::to_string(size.width()));
                const std::shared_ptr<AVFrame> picture = converter.convert(filled(size, c.colour, format));
                ASSERT_TRUE(picture);
                EXPECT_EQ(picture->width, 64);
                EXPECT_EQ(picture->height, 48);
                const Yuv got = middle(*picture);
                EXPECT_NEAR(got.y, c.expected.y, 2);
                EXPECT_NEAR(got.cb, c.expected.cb, 2);
                EXPECT_NEAR(got.cr, c.expected.cr, 2);
            }
}

// The movie writer takes a picture as it is only when its colours are noted on it as the
// movie's own; unnoted, it would be read as BT.601 and go round through RGB.
TEST(PictureConverter, APictureOfItsOwnNotesItsColoursAndIsItsOwn)
{
    PictureConverter converter(QSize(32, 32));
    const std::shared_ptr<AVFrame> first = converter.convert(filled({32, 32}, Qt::red, QImage::Format_RGB32));
    const std::shared_ptr<AVFrame> second = converter.convert(filled({32, 32}, Qt::blue, QImage::Format_RGB32));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(first->colorspace, AVCOL_SPC_BT709);
    EXPECT_EQ(first->color_range, AVCOL_RANGE_MPEG);
    EXPECT_EQ(first->color_primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(first->color_trc, AVCOL_TRC_BT709);
    EXPECT_NEAR(middle(*first).cr, 240, 2) << "a later conversion wrote over an earlier picture";
    EXPECT_NEAR(middle(*second).cb, 240, 2);
}

// Every sample of a noisy picture against the BT.709 formulas: luma per pixel, chroma from the
// mean of each 2 x 2 block; the fourth byte of a pixel, whatever it holds, plays no part. The
// widths take eight pixels at a time, and the last few one block at a time.
TEST(PictureConverter, EverySampleOfANoisyPictureFollowsTheBt709Formulas)
{
    const auto luma = [](double r, double g, double b) { return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
    for (const QSize size : {QSize(16, 2), QSize(22, 4), QSize(6, 2), QSize(1366, 8)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        QImage image(size, QImage::Format_RGB32);
        QRandomGenerator random(size.width());
        for (int y = 0; y < size.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                row[x] = random.generate();
        }
        PictureConverter converter(size);
        const std::shared_ptr<AVFrame> picture = converter.convert(image);
        ASSERT_TRUE(picture);
        double worst = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                const double expected = 16 + 219 * luma(qRed(p), qGreen(p), qBlue(p)) / 255;
                worst = std::max(worst, std::abs(picture->data[0][y * picture->linesize[0] + x] - expected));
            }
        for (int y = 0; y < size.height(); y += 2)
            for (int x = 0; x < size.width(); x += 2) {
                double r = 0, g = 0, b = 0;
                for (const QPoint at : {QPoint(x, y), QPoint(x + 1, y), QPoint(x, y + 1), QPoint(x + 1, y + 1)}) {
                    const QRgb p = image.pixel(at);
                    r += qRed(p) / 4.0;
                    g += qGreen(p) / 4.0;
                    b += qBlue(p) / 4.0;
                }
                const double cb = 128 + 224 * (b - luma(r, g, b)) / (1.8556 * 255);
                const double cr = 128 + 224 * (r - luma(r, g, b)) / (1.5748 * 255);
                worst = std::max(worst, std::abs(picture->data[1][y / 2 * picture->linesize[1] + x / 2] - cb));
                worst = std::max(worst, std::abs(picture->data[2][y / 2 * picture->linesize[2] + x / 2] - cr));
            }
        EXPECT_LE(worst, 1.0);
    }
}
