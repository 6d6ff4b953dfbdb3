/*
 * Draws text at known pixel sizes and checks the line height that TextHeight::medianLineHeight
 * finds on the grey version of the page. The height must be close to the font's pixel size,
 * whatever the line spacing, a frame or inverted colours, and 0 where there is no text.
 */
#include "platform/vision/TextHeight.h"
#include "platform/vision/GreyPage.h"
#include "support/TextFixtures.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

int measured(const QImage& image)
{
    return TextHeight::medianLineHeight(GreyPage::of(image));
}

// Three lines of `text` at `pixels`, set as closely as the font sets a paragraph, in a frame.
QImage paragraph(const QString& text, int pixels)
{
    QFont font(QStringLiteral("Noto Sans CJK KR"));
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(text) + 20, 3 * metrics.lineSpacing() + 20);
    QImage page(size, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setFont(font);
    painter.setPen(QColor(20, 20, 20));
    for (int line = 0; line < 3; ++line)
        painter.drawText(QPointF(10, 10 + metrics.ascent() + line * metrics.lineSpacing()), text);
    // On a page 200 wide the right edge is drawn at x = 194, leaving five blank pixels outside the
    // frame on each side.
    painter.drawRect(5, 5, size.width() - 11, size.height() - 11);
    return page;
}

} // namespace

TEST(TextHeight, MeasuresEachLineOfTextAtItsSize)
{
    const QString text = QStringLiteral("Kivano 스크린샷을 클립보드에 복사했습니다");
    for (const int pixels : {13, 16, 24, 44}) {
        const int line = measured(test::lineFixture(text, pixels).image);
        // At 16 pixels this allows 14 to 18.
        EXPECT_GE(line, pixels * 0.85) << pixels << " px";
        EXPECT_LE(line, pixels * 1.15) << pixels << " px";
        // Exactly equal: close lines must not merge, nor the frame count as a line.
        EXPECT_EQ(measured(paragraph(text, pixels)), line) << pixels << " px, lines set close under a frame";
    }
}

TEST(TextHeight, LightTextOnDarkMeasuresAsDarkOnLight)
{
    QImage dark = test::lineFixture(QStringLiteral("녹화 중지 후 저장"), 16).image;
    const int light = measured(dark);
    dark.invertPixels();
    EXPECT_EQ(measured(dark), light);
}

TEST(TextHeight, PagesWithoutTextMeasureNothing)
{
    QImage blank(300, 200, QImage::Format_RGB32);
    blank.fill(QColor(246, 246, 248));
    EXPECT_EQ(measured(blank), 0);
    // The temporary painter ends with this statement, before the page is measured again.
    QPainter(&blank).fillRect(20, 20, 4, 150, Qt::black);
    EXPECT_EQ(measured(blank), 0) << "a bar taller than wide is no line";
}
