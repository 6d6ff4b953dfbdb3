/*
 * Renders clipboard text and links into preview images and inspects the pixels. Since glyph shapes
 * depend on the installed fonts, the tests do not compare with stored pictures. They ask whether a
 * region holds anything but the panel colour, or whether two renderings are equal. Regions are
 * given in logical points of a 640 x 360 panel, which the image stores at twice that resolution.
 */
#include "core/stack/TextPreview.h"

#include <gtest/gtest.h>

using kivano::ClipboardContent;
namespace TextPreview = kivano::TextPreview;

namespace {

constexpr QRgb kPanel = 0xFF1C1C1C; // white level 0.11

// Whether any pixel inside the rectangle (in logical coordinates) differs from the panel.
bool inked(const QImage& image, QRectF logical)
{
    const qreal ratio = image.devicePixelRatio();
    // A QRect built from two points includes both corners, hence the - 1. At ratio 2 a strip from
    // x = 0 to 24 covers pixels 0 to 47 and does not touch the first column of the text area.
    const QRect pixels(QPoint(int(logical.left() * ratio), int(logical.top() * ratio)),
                       QPoint(int(logical.right() * ratio) - 1, int(logical.bottom() * ratio) - 1));
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (image.pixel(x, y) != kPanel)
                return true;
    return false;
}

} // namespace

TEST(TextPreview, EmptyTextIsTheBarePanel)
{
    const QImage image = TextPreview::image(ClipboardContent::text(""));
    EXPECT_EQ(image.size(), QSize(1280, 720));
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(640, 360));
    EXPECT_FALSE(inked(image, {0, 0, 640, 360}));
}

TEST(TextPreview, TextStaysInsideTheInsetArea)
{
    // Far more text than the panel can hold, so it presses against every side. The inset is 24
    // left and right (616 = 640 - 24) and 28 at top and bottom (332 = 360 - 28).
    const QImage image = TextPreview::image(ClipboardContent::text(QString(3000, QLatin1Char('W'))));
    EXPECT_TRUE(inked(image, {24, 28, 592, 304}));
    EXPECT_FALSE(inked(image, {0, 0, 24, 360}));
    EXPECT_FALSE(inked(image, {616, 0, 24, 360}));
    EXPECT_FALSE(inked(image, {0, 0, 640, 28}));
    EXPECT_FALSE(inked(image, {0, 332, 640, 28}));
}

TEST(TextPreview, LongWordWrapsAtTheCharacterThatOverflows)
{
    const QImage oneLine = TextPreview::image(ClipboardContent::text("Short"));
    // There is no blank to break at, so a second line can only come from breaking inside the word.
    const QImage wrapped = TextPreview::image(ClipboardContent::text(QString(60, QLatin1Char('m'))));
    // Only the wrapped text reaches a second line (lines are 36-pixel type, so below y = 80).
    EXPECT_FALSE(inked(oneLine, {24, 80, 592, 40}));
    EXPECT_TRUE(inked(wrapped, {24, 80, 592, 40}));
    // The first line of the wrapped text runs to the right end of the area.
    EXPECT_TRUE(inked(wrapped, {560, 28, 56, 50}));
}

TEST(TextPreview, LineEndsStartNewLines)
{
    for (const char* text : {"a\nb", "a\r\nb", "a\rb"}) {
        const QImage image = TextPreview::image(ClipboardContent::text(text));
        EXPECT_TRUE(inked(image, {24, 80, 40, 40})) << text;
        // The b must have left the first line: nothing may be drawn to the right of the a.
        EXPECT_FALSE(inked(image, {80, 28, 560, 40})) << text;
    }
    // One line end, one line: CR LF is not two breaks.
    EXPECT_FALSE(inked(TextPreview::image(ClipboardContent::text("a\r\nb")), {24, 120, 40, 40}));
}

TEST(TextPreview, TabAdvancesFourBlanks)
{
    EXPECT_EQ(TextPreview::image(ClipboardContent::text("\tX")), TextPreview::image(ClipboardContent::text("    X")));
    // Guards the check above, which would also pass if leading tabs and blanks were both dropped.
    EXPECT_NE(TextPreview::image(ClipboardContent::text("\tX")), TextPreview::image(ClipboardContent::text("X")));
}

TEST(TextPreview, OnlyTheFirst2000ScalarsCount)
{
    // One scalar beyond the 16-bit range, stored as two QChars. With 1999 letters before it the
    // text is 2000 scalars but 2001 QChars, so a cut at 2000 QChars would split the pair.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    QString text;
    for (int i = 0; i < 1999; ++i)
        text += QLatin1Char('a');
    text += smile;
    const ClipboardContent content = ClipboardContent::text(text + "tail that is never drawn");
    EXPECT_EQ(TextPreview::shownText(content), text); // the pair is kept whole
    // Two different tails must give the same image, which shows that the drawing obeys the limit
    // as well as shownText.
    EXPECT_EQ(TextPreview::image(content), TextPreview::image(ClipboardContent::text(text + "other tail")));
}

TEST(TextPreview, LinkShowsItsAddressFromTheTopLeft)
{
    const QImage image = TextPreview::image(ClipboardContent::link("https://example.com"));
    EXPECT_TRUE(inked(image, {24, 28, 100, 40}));
    // The region runs down to the end of the inset area at 80 + 252 = 332, so the address takes
    // one line at the top and is not centred.
    EXPECT_FALSE(inked(image, {24, 80, 592, 252}));
}
