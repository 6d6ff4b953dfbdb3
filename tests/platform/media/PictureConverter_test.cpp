#include "platform/media/PictureConverter.h"

#include <QColor>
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
