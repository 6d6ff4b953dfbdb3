/*
 * Draws annotations over small synthetic images and probes single pixels of the result. A test
 * builds a base image, gives it to a renderer, renders a list of annotations and checks that an
 * image came back before or while dereferencing it. Solid bases make the expected colours easy to
 * work out, while the noise base reveals any pixel that was moved or blended. Some tests render
 * repeatedly from one renderer, so a render must leave no trace for the next.
 */
#include "app/editor/AnnotationRenderer.h"

#include <QPainter>
#include <gtest/gtest.h>

using kivano::Annotation;
using kivano::AnnotationRenderer;
using kivano::RGBAColor;

namespace {

QImage solidBase(QColor color, QSize size = {200, 120})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Distinct neighbours everywhere, so any smoothing or misplaced block shows.
QImage noiseBase(QSize size = {200, 120})
{
    QImage image(size, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            // The fixed seed gives the same picture on each run. The lowest 8 bits of the state
            // are dropped because they repeat in short cycles in this kind of generator; the other
            // 24 become the colour, and 0xFF000000 keeps the pixel opaque.
            image.setPixel(x, y, 0xFF000000u | (state >> 8));
        }
    }
    return image;
}

// Free-hand marks take their course from `points`, which the caller sets afterwards; their start
// and end stay at {}.
Annotation make(Annotation::Kind kind, QPointF start, QPointF end, RGBAColor color, double lineWidth = 4)
{
    Annotation mark;
    mark.kind = kind;
    mark.start = start;
    mark.end = end;
    mark.color = color;
    mark.lineWidth = lineWidth;
    return mark;
}

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// The expectations below count on these entries being (255, 59, 48), (255, 204, 0) and (10, 132,
// 255).
const RGBAColor kRed = RGBAColor::palette()[0];
const RGBAColor kYellow = RGBAColor::palette()[2];
const RGBAColor kBlue = RGBAColor::palette()[4];

} // namespace

TEST(AnnotationRenderer, EmptyListGivesTheBase)
{
    const QImage base = noiseBase();
    AnnotationRenderer renderer(base);
    const auto image = renderer.render({});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), base.size());
    const QImage rgb = image->convertToFormat(QImage::Format_RGB32);
    // Mismatches are counted so that a broken render gives one failure, not up to 200 x 120 =
    // 24000 of them.
    int differing = 0;
    for (int y = 0; y < base.height(); ++y) {
        for (int x = 0; x < base.width(); ++x)
            differing += rgb.pixel(x, y) != base.pixel(x, y);
    }
    EXPECT_EQ(differing, 0) << std::hex << rgb.pixel(0, 0) << " vs " << base.pixel(0, 0);
}

TEST(AnnotationRenderer, ArrowShaftTakesTheColour)
{
    AnnotationRenderer renderer(solidBase(Qt::white));
    // Six wide around y = 60, the shaft reaches to about 63, so at y = 67 only the shadow can
    // darken the white.
    const auto image = renderer.render({make(Annotation::Kind::arrow, {10, 60}, {190, 60}, kRed, 6)});
    ASSERT_TRUE(image);
    EXPECT_EQ(at(*image, 60, 60), QColor(255, 59, 48));
    EXPECT_EQ(at(*image, 180, 60), QColor(255, 59, 48)) << "inside the head";
    EXPECT_EQ(at(*image, 60, 30), QColor(Qt::white)) << "far from the arrow";
    EXPECT_LT(at(*image, 60, 67).lightness(), 255) << "the soft shadow below the shaft";
}

TEST(AnnotationRenderer, PixelateDrawsHardBlocksOnlyInsideTheArea)
{
    const QImage base = noiseBase();
    AnnotationRenderer renderer(base);
    // The start of 20.4 must settle on the whole pixel 20, or the grid would not match the block
    // positions checked below.
    const auto image = renderer.render({make(Annotation::Kind::pixelate, {20.4, 20}, {120, 60}, kRed)});
    ASSERT_TRUE(image);
    const QImage rgb = image->convertToFormat(QImage::Format_RGB32);
    // Area 20..120 x 20..60: block max(10, 5) = 10, tile 10 x 4, each block exactly 10 pixels.
    for (int bx = 0; bx < 10; ++bx) {
        for (int by = 0; by < 4; ++by) {
            // Opposite corners of a block must agree: block (1, 0) is checked at (30, 20) and (39,
            // 29). On noise they would hardly match by chance.
            const QRgb first = rgb.pixel(20 + bx * 10, 20 + by * 10);
            EXPECT_EQ(rgb.pixel(29 + bx * 10, 29 + by * 10), first) << "block " << bx << "," << by;
        }
    }
    EXPECT_NE(rgb.pixel(29, 20), rgb.pixel(30, 20)) << "a hard edge between blocks";
    EXPECT_EQ(rgb.pixel(19, 30), base.pixel(19, 30)) << "outside the area";
    // The right and bottom edges are exclusive: x = 120 and y = 60 are the first untouched column
    // and row.
    EXPECT_EQ(rgb.pixel(120, 30), base.pixel(120, 30));
    EXPECT_EQ(rgb.pixel(50, 60), base.pixel(50, 60));
}

TEST(AnnotationRenderer, HighlighterIgnoresTheColoursAlpha)
{
    for (const double alpha : {1.0, 0.2}) {
        RGBAColor yellow = kYellow;
        yellow.a = alpha;
        AnnotationRenderer renderer(solidBase(Qt::white));
        // The highlighter has two forms, a box between start and end and a stroke along points.
        // Both are drawn in one image, far enough apart not to overlap.
        Annotation stroke = make(Annotation::Kind::highlight, {}, {}, yellow, 4);
        stroke.points = Annotation::makePoints({{20, 90}, {180, 90}});
        const auto image = renderer.render({make(Annotation::Kind::highlight, {10, 10}, {100, 60}, yellow), stroke});
        ASSERT_TRUE(image);
        // White under yellow at 0.35: blue channel 255 x 0.65.
        EXPECT_NEAR(at(*image, 50, 30).blue(), 166, 2) << "box, alpha " << alpha;
        EXPECT_EQ(at(*image, 50, 30).red(), 255);
        EXPECT_NEAR(at(*image, 100, 90).blue(), 166, 2) << "free-hand, alpha " << alpha;
    }
    RGBAColor faint = kBlue;
    faint.a = 0.5;
    AnnotationRenderer renderer(solidBase(Qt::white));
    Annotation pen = make(Annotation::Kind::pen, {}, {}, faint, 8);
    pen.points = Annotation::makePoints({{20, 60}, {180, 60}});
    // At alpha 0.5 over white, red would be about (10 + 255) / 2 = 132, and the shadow beneath
    // lowers it. The limit of 60 leaves room for that, yet stays well above the 10 of an opaque
    // pen.
    const int halfRed = at(*renderer.render({pen}), 100, 60).red();
    pen.color.a = 1;
    EXPECT_EQ(at(*renderer.render({pen}), 100, 60).red(), 10);
    EXPECT_GT(halfRed, 60) << "a pen keeps its own alpha, over its shadow";
}

TEST(AnnotationRenderer, TextOutlineContrastsWithItsColour)
{
    const auto countNear = [](const QImage& image, QColor color) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Near means that the three channel differences add up to less than 30, which
                // admits slightly blended edge pixels.
                count += std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) + std::abs(c.blue() - color.blue()) < 30;
            }
        }
        return count;
    };
    Annotation text = make(Annotation::Kind::text, {10, 10}, {10, 10}, kYellow, 0);
    text.text = QStringLiteral("WM");
    text.fontSize = 80;
    // Mid grey is about 380 away from both black and white by that measure, so the background
    // itself is never counted as outline.
    AnnotationRenderer grey(solidBase(QColor(128, 128, 128), {220, 140}));
    const QImage yellowText = *grey.render({text});
    EXPECT_GT(countNear(yellowText, Qt::black), 20) << "light text gets a black outline";
    EXPECT_GT(countNear(yellowText, QColor(255, 204, 0)), 200);
    text.color = kBlue;
    const QImage blueText = *grey.render({text});
    EXPECT_EQ(countNear(blueText, Qt::black), 0);
    EXPECT_GT(countNear(blueText, Qt::white), 20) << "dark text gets a white outline";
    text.text = QString();
    EXPECT_EQ(*grey.render({text}), *grey.render({})) << "empty text draws nothing";
}

TEST(AnnotationRenderer, CounterDigitsContrastWithTheDisc)
{
    AnnotationRenderer renderer(solidBase(Qt::white));
    Annotation counter = make(Annotation::Kind::counter, {60, 60}, {60, 60}, kBlue, 8);
    const QImage image = *renderer.render({counter});
    // Twenty pixels left of the centre is inside the disc but clear of the digit in the middle.
    EXPECT_EQ(at(image, 60 - 20, 60), QColor(10, 132, 255)) << "the disc, radius 28.8";
    // The disc's own red is 10, so a value near 255 here shows that the ring covers its rim.
    EXPECT_NEAR(at(image, 60 + 28, 60).red(), 255, 30) << "the white ring";
}

TEST(AnnotationRenderer, HugeValuesDrawWithoutGiantAllocations)
{
    AnnotationRenderer renderer(solidBase(Qt::white));
    // 1e300 fits no integer type, and converting it to one unclamped is undefined in C++.
    // Coordinates, font size and line width each get such values, some of them negative.
    Annotation text = make(Annotation::Kind::text, {1e300, -1e300}, {0, 0}, kRed, 1e300);
    text.text = QStringLiteral("x");
    text.fontSize = 1e300;
    Annotation pen = make(Annotation::Kind::pen, {}, {}, kRed, 1e300);
    pen.points = Annotation::makePoints({{-1e300, 5}, {1e300, 5}, {5, 1e300}});
    Annotation counter = make(Annotation::Kind::counter, {50, 50}, {}, kRed, -1e300);
    // The one 64-bit value whose negation overflows, so a sign handled by negating would go wrong.
    counter.number = INT64_MIN;
    const QList<Annotation> marks = {
        make(Annotation::Kind::arrow, {-1e300, 10}, {1e300, 10}, kRed, 1e300),
        make(Annotation::Kind::rectangle, {-1e300, -1e300}, {1e300, 1e300}, kRed, 1e300),
        make(Annotation::Kind::ellipse, {0, 0}, {1e300, 50}, kRed, -1e300),
        make(Annotation::Kind::pixelate, {-1e300, -1e300}, {1e300, 1e300}, kRed),
        make(Annotation::Kind::highlight, {-1e300, 0}, {1e300, 1e300}, kRed),
        text, pen, counter,
    };
    const auto image = renderer.render(marks);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(200, 120));
}
