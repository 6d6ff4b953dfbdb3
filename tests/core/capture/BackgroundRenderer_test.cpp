/*
 * Renders captures onto backgrounds and reads back sizes and single pixels. drawn() paints a
 * background alone on a transparent canvas, while compose() takes the whole way: padding, fill,
 * then the image with or without rounded corners and shadow. Padding and preset numbers out of
 * range are clamped rather than refused, which several tables exercise. Gradients and scaled
 * wallpapers are compared with a tolerance, as interpolation shifts channels slightly; flat fills
 * are compared exactly. The closing test runs the shadow's blur by itself on an alpha mask.
 */
#include "core/capture/BackgroundRenderer.h"
#include "core/capture/SoftShadow.h"

#include <QPainter>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace kivano;
using Kind = CaptureBackground::Kind;

namespace {

QImage filled(QSize size, QColor color, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(size, format);
    // A QImage made from size and format has uninitialised pixels, so it must be filled before
    // anything is drawn or read.
    image.fill(color);
    return image;
}

// The canvas starts transparent, so a pixel the background leaves alone reads as 0; the check for
// Kind::none relies on that.
QImage drawn(QSize size, const CaptureBackground& style, const QImage& wallpaper = {})
{
    QImage canvas = filled(size, Qt::transparent);
    QPainter painter(&canvas);
    BackgroundRenderer::drawBackground(painter, canvas.rect(), style, wallpaper);
    return canvas;
}

::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance = 3)
{
    // The largest difference of the four channels counts, alpha included, so a good match in three
    // channels cannot hide a wrong fourth.
    const int worst = std::max({std::abs(qRed(actual) - qRed(expected)), std::abs(qGreen(actual) - qGreen(expected)),
                                std::abs(qBlue(actual) - qBlue(expected)), std::abs(qAlpha(actual) - qAlpha(expected))});
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << std::hex << "pixel 0x" << actual << " is not near 0x" << expected;
}

// Preset colours are written as 0xRRGGBB, while a pixel read from an opaque image carries 0xFF in
// its top byte; without it the comparison would fail on alpha.
QRgb opaque(quint32 rgb)
{
    return 0xFF000000u | rgb;
}

// Linear in each channel, with t from 0 to 1, and always opaque: halfway from 0 to 255 is 127.5,
// rounded to 128.
QRgb mix(quint32 from, quint32 to, double t)
{
    const auto channel = [t](int a, int b) { return qRound(a + (b - a) * t); };
    return qRgb(channel(qRed(from), qRed(to)), channel(qGreen(from), qGreen(to)), channel(qBlue(from), qBlue(to)));
}

} // namespace

TEST(BackgroundRenderer, PaddingRadiusAndBlurFollowSizeAndScale)
{
    // Padding 0, 1 and 2 take 5, 9 and 14 percent of the 1000 here, but never less than 20 at
    // scale 1 or 40 at scale 2.
    const struct {
        QSize image;
        int padding;
        double scale;
        int pad;
    } cases[] = {
        {{1000, 500}, 1, 2, 90}, // max(0.09 · 1000, 40)
        {{100, 80}, 0, 1, 20},   // max(5, 20)
        {{1010, 200}, 0, 1, 51}, // 50.5 rounds away from zero
        {{1000, 500}, 7, 1, 140}, // clamped to wide
        {{1000, 500}, -1, 1, 50}, // clamped to narrow
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackgroundRenderer::pad(c.image, c.padding, c.scale), c.pad) << c.image.width() << " pad " << c.padding;
    EXPECT_EQ(BackgroundRenderer::cornerRadius({1000, 500}, 2), 24); // min(83.3, 24)
    // The radius is a sixth of the shorter side until the cap, which keeps small images from
    // turning into pills.
    EXPECT_NEAR(BackgroundRenderer::cornerRadius({60, 90}, 2), 10, 1e-9); // min(60 / 6, 24)
    EXPECT_EQ(BackgroundRenderer::shadowBlur(2), 44);
}

TEST(BackgroundRenderer, ComposedSizesMatchThePadding)
{
    // The padding is added on both sides: 1000 + 2 · 90 = 1180 and 500 + 2 · 90 = 680. For 100 ×
    // 100 even the wide 14 percent stays under the minimum of 20, so both clamped cases give 140.
    const struct {
        QSize image;
        int padding;
        double scale;
        QSize output;
    } cases[] = {
        {{1000, 500}, 1, 2, {1180, 680}},
        {{100, 80}, 0, 1, {140, 120}},
        {{1010, 200}, 0, 1, {1112, 302}},
        {{100, 100}, 7, 1, {140, 140}},
        {{100, 100}, -1, 1, {140, 140}},
    };
    for (const auto& c : cases) {
        const auto out = BackgroundRenderer::compose(filled(c.image, Qt::red), {Kind::solid, 0, c.padding}, c.scale);
        // ASSERT ends the test here when composing fails, before the empty result is dereferenced.
        ASSERT_TRUE(out);
        EXPECT_EQ(out->size(), c.output) << c.image.width() << "x" << c.image.height();
    }
}

TEST(BackgroundRenderer, KindNoneReturnsTheImageItself)
{
    const QImage image = filled({30, 20}, Qt::green);
    for (int padding : {0, 2, 9}) {
        const auto out = BackgroundRenderer::compose(image, {Kind::none, 3, padding}, 2);
        ASSERT_TRUE(out);
        // Equal cache keys mean the same shared pixel data: nothing was redrawn, and preset and
        // padding had no effect.
        EXPECT_EQ(out->cacheKey(), image.cacheKey());
    }
    EXPECT_TRUE(drawn({10, 10}, {Kind::none, 0, 1}).pixel(5, 5) == 0u);
}

TEST(BackgroundRenderer, GradientRunsFromTopLeftToBottomRightAtFortyFiveDegrees)
{
    const struct {
        int preset;
        // Index after clamping: 9 falls back to the last gradient, 5, and -3 to the first.
        int drawnPreset;
    } cases[] = {{0, 0}, {3, 3}, {9, 5}, {-3, 0}};
    for (const auto& c : cases) {
        const auto& colors = CaptureBackground::gradients()[c.drawnPreset];
        const QImage image = drawn({300, 100}, {Kind::gradient, c.preset, 1});
        EXPECT_TRUE(near(image.pixel(0, 0), opaque(colors.from))) << c.preset;
        EXPECT_TRUE(near(image.pixel(299, 99), opaque(colors.to))) << c.preset;
        // The position along the gradient is (x + y) / (width + height), here (150 + 50) / 400 =
        // 0.5.
        EXPECT_TRUE(near(image.pixel(150, 50), mix(colors.from, colors.to, 0.5))) << c.preset;
        // Along the anti-diagonal the colour stays: (100, 0) and (0, 100) are one line apart.
        EXPECT_TRUE(near(image.pixel(200, 0), image.pixel(100, 99), 4)) << c.preset;
        EXPECT_TRUE(near(image.pixel(299, 0), mix(colors.from, colors.to, 299.0 / 400))) << c.preset;
    }
}

TEST(BackgroundRenderer, SolidFillsWithThePresetUsingThePaintersComposition)
{
    const QImage white = drawn({20, 20}, {Kind::solid, 0, 1});
    EXPECT_EQ(white.pixel(10, 10), opaque(0xFFFFFF));
    // Preset 42 is clamped to the last solid colour.
    EXPECT_EQ(drawn({20, 20}, {Kind::solid, 42, 1}).pixel(3, 3), opaque(0xFF6B35));

    QImage canvas = filled({20, 20}, Qt::blue);
    QPainter painter(&canvas);
    // With DestinationOver the opaque blue already there hides new paint. If drawBackground set a
    // mode of its own, the fill would replace the blue.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
    BackgroundRenderer::drawBackground(painter, canvas.rect(), {Kind::solid, 2, 1});
    painter.end();
    EXPECT_EQ(canvas.pixel(5, 5), qRgb(0, 0, 255)) << "the destination stays over the fill";
}

TEST(BackgroundRenderer, WallpaperFillsCentredClippedAndCopied)
{
    // Four quadrants, 100 × 50: scaled by 2 to fill 100 × 100, the middle 100 columns show.
    QImage wallpaper = filled({100, 50}, Qt::red);
    {
        // The inner scope ends this painter before the wallpaper is used as a source.
        QPainter painter(&wallpaper);
        // Source mode stores the half-transparent blue as it is; the default mode would mix it
        // with the red below.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(50, 0, 50, 25, Qt::green);
        painter.fillRect(0, 25, 50, 25, QColor(0, 0, 255, 128));
        painter.fillRect(50, 25, 50, 25, Qt::yellow);
    }
    QImage canvas = filled({140, 140}, Qt::black);
    QPainter painter(&canvas);
    // The scaled wallpaper is 200 wide and loses 50 on either side, so canvas x maps back to 25 +
    // (x − 20) / 2: x 30 shows wallpaper column 30, and x 110 shows column 70.
    BackgroundRenderer::drawBackground(painter, QRectF(20, 20, 100, 100), {Kind::wallpaper, 0, 1}, wallpaper);
    painter.end();
    EXPECT_TRUE(near(canvas.pixel(30, 30), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(canvas.pixel(110, 30), qRgb(0, 255, 0)));
    EXPECT_TRUE(near(canvas.pixel(110, 110), qRgb(255, 255, 0)));
    // Blending over the black canvas would give alpha 255; a copy keeps 128.
    EXPECT_TRUE(near(canvas.pixel(30, 110), qPremultiply(qRgba(0, 0, 255, 128)), 2)) << "copied, not blended";
    EXPECT_EQ(canvas.pixel(10, 70), qRgb(0, 0, 0)) << "nothing outside the rectangle";
    EXPECT_EQ(canvas.pixel(130, 70), qRgb(0, 0, 0));
    // Scaled by 2, the quadrant border at wallpaper x 50 lands at the rectangle's centre.
    EXPECT_TRUE(near(canvas.pixel(68, 30), qRgb(255, 0, 0)));
    // Canvas x 72 maps back to column 51 and 68 to column 49, on either side of the border at 50.
    // The two pixels of distance leave room for smoothing.
    EXPECT_TRUE(near(canvas.pixel(72, 30), qRgb(0, 255, 0)));
}

TEST(BackgroundRenderer, WallpaperWithoutAnImageDrawsTheOceanGradient)
{
    // The preset 4 has no say here: without a picture the fallback is a fixed gradient.
    const QImage image = drawn({64, 64}, {Kind::wallpaper, 4, 1});
    const auto& ocean = CaptureBackground::gradients()[1];
    // Ties the index to the gradient meant, so reordering the list shows up here and not as a
    // puzzling colour mismatch.
    EXPECT_EQ(ocean.name, QStringLiteral("오션"));
    EXPECT_TRUE(near(image.pixel(0, 0), opaque(ocean.from)));
    EXPECT_TRUE(near(image.pixel(63, 63), opaque(ocean.to)));
}

TEST(BackgroundRenderer, TransparentCornersNeedAllFourAtAlphaEightOrLess)
{
    QImage corners = filled({10, 8}, Qt::red, QImage::Format_ARGB32);
    for (QPoint p : {QPoint(0, 0), QPoint(9, 0), QPoint(0, 7), QPoint(9, 7)})
        corners.setPixel(p, qRgba(255, 0, 0, 8));
    EXPECT_TRUE(BackgroundRenderer::hasTransparentCorners(corners));
    for (QPoint p : {QPoint(0, 0), QPoint(9, 0), QPoint(0, 7), QPoint(9, 7)}) {
        // The copy shares its pixels until setPixel detaches it, so corners keeps its four faint
        // pixels for the next round.
        QImage one = corners;
        one.setPixel(p, qRgba(255, 0, 0, 9));
        EXPECT_FALSE(BackgroundRenderer::hasTransparentCorners(one)) << p.x() << "," << p.y();
    }
    // A format without alpha counts as opaque, and a null image has no corners to find
    // transparent.
    EXPECT_FALSE(BackgroundRenderer::hasTransparentCorners(filled({10, 8}, Qt::red, QImage::Format_RGB32)));
    EXPECT_FALSE(BackgroundRenderer::hasTransparentCorners(QImage()));
}

TEST(BackgroundRenderer, OpaqueImagesGetRoundedCornersAndAShadow)
{
    const QImage image = filled({200, 100}, Qt::red, QImage::Format_RGB32);
    const auto out = BackgroundRenderer::compose(image, {Kind::solid, 0, 0}, 1);
    ASSERT_TRUE(out);
    const int pad = 20;
    EXPECT_EQ(out->pixel(pad + 100, pad + 50), qRgb(255, 0, 0));
    // This is the image's own corner pixel. Uncut it would be pure red with green 0; the white
    // background, even darkened by the shadow, stays above 100.
    EXPECT_GT(qGreen(out->pixel(pad, pad)), 100) << "the corner is cut off: background and shadow show";
    // Four pixels left of the image at half its height, where the background would be pure white
    // without a shadow.
    const QRgb besideTheEdge = out->pixel(pad - 4, pad + 50);
    EXPECT_LT(qRed(besideTheEdge), 235) << "shadow next to the image";
    EXPECT_EQ(qRed(besideTheEdge), qBlue(besideTheEdge)) << "the shadow is black";
    EXPECT_EQ(qAlpha(out->pixel(0, 0)), 255);
}

TEST(BackgroundRenderer, ImagesWithTransparentCornersAreOnlyPadded)
{
    for (int cornerAlpha : {0, 8, 9}) {
        QImage image = filled({200, 100}, Qt::red, QImage::Format_ARGB32);
        for (QPoint p : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 99), QPoint(199, 99)})
            image.setPixel(p, qRgba(255, 0, 0, cornerAlpha));
        const auto out = BackgroundRenderer::compose(image, {Kind::solid, 0, 0}, 1);
        ASSERT_TRUE(out);
        // Alpha 8 still counts as transparent and 9 does not, so only the last round gets rounding
        // and a shadow.
        const bool shadowed = cornerAlpha > 8;
        EXPECT_EQ(out->pixel(16, 70) != qRgb(255, 255, 255), shadowed) << "alpha " << cornerAlpha;
        // This is pixel (1, 1) of the image, next to the corner pixel changed above. It stays red
        // when the image is merely padded and is cut away by rounding.
        EXPECT_EQ(out->pixel(21, 21) == qRgb(255, 0, 0), !shadowed) << "alpha " << cornerAlpha;
    }
}

TEST(BackgroundRenderer, ComposedImageKeepsTheInputScale)
{
    QImage image = filled({40, 40}, Qt::red);
    image.setDevicePixelRatio(2);
    const auto out = BackgroundRenderer::compose(image, {Kind::gradient, 2, 1}, 2);
    ASSERT_TRUE(out);
    // Sizes are in pixels: 9 percent of 40 is below the minimum of 40 at scale 2, so 40 + 2 · 40 =
    // 120.
    EXPECT_EQ(out->size(), QSize(120, 120)) << "the image is drawn pixel for pixel";
    EXPECT_EQ(out->devicePixelRatio(), 2);
    EXPECT_EQ(out->pixel(60, 60), qRgb(255, 0, 0));
}

TEST(SoftShadow, BlurKeepsTheMassAndSpreadsIt)
{
    QImage alpha(81, 81, QImage::Format_Alpha8);
    alpha.fill(0);
    // QImage pads its rows to four bytes, 84 for a width of 81, so rows are reached through
    // scanLine and not by one running index.
    for (int y = 30; y < 51; ++y)
        for (int x = 30; x < 51; ++x)
            alpha.scanLine(y)[x] = 255;
    qint64 before = 0;
    for (int y = 0; y < 81; ++y)
        for (int x = 0; x < 81; ++x)
            before += alpha.constScanLine(y)[x];
    SoftShadow::blurAlpha(alpha, 5);
    qint64 after = 0;
    for (int y = 0; y < 81; ++y)
        for (int x = 0; x < 81; ++x)
            after += alpha.constScanLine(y)[x];
    // The 30 empty pixels around the square are six times σ, so hardly anything is lost over the
    // border; the 2 percent allow for rounding.
    EXPECT_NEAR(double(after), double(before), before * 0.02);
    EXPECT_LT(alpha.constScanLine(40)[40], 255);
    // The square's edge is about two σ from its centre, so the centre loses a little, but not
    // much.
    EXPECT_GT(alpha.constScanLine(40)[40], 200);
    EXPECT_GT(alpha.constScanLine(40)[27], 0) << "spread beyond the edge";
    EXPECT_EQ(alpha.constScanLine(40)[2], 0) << "σ 5 does not reach 28 pixels";
    // Columns 33 and 47 are both 7 away from the centre at 40; a blur shifted by one pixel would
    // make them differ.
    EXPECT_EQ(alpha.constScanLine(40)[33], alpha.constScanLine(40)[47]) << "symmetric";
}
