/*
 * Checks size, colour, painting and mouse handling of the overlay widgets from inside the process.
 * Expected button widths are computed from each button's own font, so they hold with whatever font
 * is installed. Image views are painted over a canvas of a contrasting colour, so a sampled pixel
 * tells whether the image reached that spot. The region border is judged by its window mask,
 * without looking at the screen.
 */
#include "app/widgets/AspectImageView.h"
#include "app/widgets/OverlayButton.h"
#include "app/widgets/RegionBorderWindow.h"
#include "app/services/Symbols.h"
#include "app/services/Theme.h"
#include "app/widgets/ToggleChip.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace kivano;

namespace {

// Measures the text as the button holds it, including the thin space put before the title when
// there is a symbol. Rounding up keeps the last glyph from being cut.
int textWidth(const OverlayButton& button)
{
    return int(std::ceil(QFontMetricsF(button.font()).horizontalAdvance(button.text())));
}

const QChar kThinSpace(0x2009);

} // namespace

TEST(OverlayButton, NaturalSizeOfEachStyle)
{
    OverlayButton pill(QStringLiteral("편집"), QString(), OverlayButton::Style::pill);
    EXPECT_EQ(pill.text(), QStringLiteral("편집")) << "no leading space without a symbol";
    // Padding adds 26 to the width and the height is fixed: a text 30 wide gives 56 by 26.
    EXPECT_EQ(pill.preferredSize(), QSize(textWidth(pill) + 26, 26));

    OverlayButton circle(QString(), QStringLiteral("xmark"), OverlayButton::Style::circle, QStringLiteral("닫기"));
    EXPECT_EQ(circle.preferredSize(), QSize(24, 24));
    EXPECT_TRUE(circle.hasSymbol());
    EXPECT_TRUE(circle.text().isEmpty());
    EXPECT_EQ(circle.accessibleDescription(), QStringLiteral("닫기"));

    OverlayButton footer(QStringLiteral("모두"), QStringLiteral("doc.on.doc.fill"), OverlayButton::Style::footer);
    EXPECT_EQ(footer.text(), kThinSpace + QStringLiteral("모두"));
    // Symbol box, a gap of 3, the text and 16 of padding: with a box 14 wide and a text 30 wide
    // that makes 63.
    EXPECT_EQ(footer.preferredSize(), QSize(Symbols::boxSize(11).width() + 3 + textWidth(footer) + 16, 20));
    EXPECT_EQ(footer.accessibleDescription(), QStringLiteral("모두")) << "the title when there is no tooltip";

    // A name that yields no symbol adds neither box nor gap, so the width is the same as for a
    // title alone.
    OverlayButton unknown(QStringLiteral("모두"), QStringLiteral("no.such.symbol"), OverlayButton::Style::footer);
    EXPECT_FALSE(unknown.hasSymbol());
    EXPECT_EQ(unknown.preferredSize(), QSize(textWidth(unknown) + 16, 20));
}

TEST(OverlayButton, KeepsAnOwnersTintAcrossTitleChanges)
{
    OverlayButton button(QStringLiteral("고정"), QStringLiteral("xmark"), OverlayButton::Style::pill);
    // Read before the change, so the last check can show that red is not the default tint;
    // otherwise a reset by setTitle would go unnoticed.
    const QColor titleColour = button.tint();
    button.setTint(Qt::red);
    button.setTitle(QStringLiteral("해제"), QStringLiteral("record.circle"));
    EXPECT_EQ(button.tint(), QColor(Qt::red));
    EXPECT_NE(titleColour, QColor(Qt::red));
}

TEST(OverlayButton, DimsWhilePressedAndCallsItsHandlerOnce)
{
    OverlayButton button(QStringLiteral("저장"), QString(), OverlayButton::Style::pill);
    // QTest aims at the middle of the widget, so it gets its real size first.
    button.resize(button.preferredSize());
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    // Press and release are sent apart so that the dimmed state between them can be read.
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(button.alpha(), 0.65);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(button.alpha(), 1.0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
}

TEST(ToggleChip, FlipsOnClickUnlessDisabled)
{
    ToggleChip chip(QStringLiteral("마이크"), QStringLiteral("record.circle"), QString(), false);
    chip.resize(chip.preferredSize());
    QList<bool> changes;
    chip.onChange = [&](bool on) { changes << on; };
    EXPECT_EQ(chip.style(), OverlayButton::Style::footer);
    EXPECT_NE(chip.background(), Theme::accent());

    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_TRUE(chip.isOn());
    EXPECT_EQ(chip.background(), Theme::accent());
    EXPECT_EQ(changes, QList<bool>{true});

    chip.setEnabled(false);
    EXPECT_DOUBLE_EQ(chip.alpha(), 0.35);
    // A disabled chip ignores the click: it stays on, and the list keeps its single entry.
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_TRUE(chip.isOn());
    EXPECT_EQ(changes.size(), 1);

    // Code can still switch a disabled chip; only the mouse is shut out. The background follows
    // the state, the alpha follows whether it is enabled.
    chip.setOn(false);
    EXPECT_NE(chip.background(), Theme::accent());
    EXPECT_DOUBLE_EQ(chip.alpha(), 0.35) << "disabled whatever its state";
    chip.setEnabled(true);
    EXPECT_DOUBLE_EQ(chip.alpha(), 1.0);
}

namespace {

// The source is twice as wide as the view. Fitting halves it to 100 by 50 and leaves bands of 25
// above and below; filling keeps it at 200 by 100 and cuts 50 from each side.
QImage paintedImage(AspectImageView::Gravity gravity)
{
    QImage source(200, 100, QImage::Format_ARGB32);
    source.fill(Qt::red);
    AspectImageView view;
    view.resize(100, 100);
    view.setImage(source);
    view.setGravity(gravity);
    QImage canvas(100, 100, QImage::Format_ARGB32);
    canvas.fill(Qt::blue);
    // DrawChildren alone leaves out the widget's background, so pixels the image does not cover
    // stay blue.
    view.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
    return canvas;
}

} // namespace

TEST(AspectImageView, FitsInsideKeepingTheAspectByDefault)
{
    const QImage fit = paintedImage(AspectImageView::Gravity::resizeAspect);
    EXPECT_EQ(fit.pixelColor(50, 10), QColor(Qt::blue)) << "band above the fitted image";
    EXPECT_EQ(fit.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(fit.pixelColor(50, 90), QColor(Qt::blue));
    const QImage fill = paintedImage(AspectImageView::Gravity::resizeAspectFill);
    // Samples near opposite corners show that filling leaves no band at any edge.
    EXPECT_EQ(fill.pixelColor(50, 2), QColor(Qt::red));
    EXPECT_EQ(fill.pixelColor(2, 97), QColor(Qt::red));
}

TEST(AspectImageView, AnImageTallerThanTheViewShowsItsTopAcross)
{
    QImage tall(50, 200, QImage::Format_ARGB32);
    tall.fill(Qt::green);
    // The top 25 of 200 rows are red. Scaled to the view's width the image doubles to 100 by 400,
    // so red covers rows 0 to 49 and green the rest of the visible part.
    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 50; ++x)
            tall.setPixelColor(x, y, Qt::red);
    QImage wide(200, 100, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    const auto painted = [](const QImage& source) {
        AspectImageView view;
        view.resize(100, 100);
        view.setImage(source);
        view.setGravity(AspectImageView::Gravity::resizeAspectTop);
        QImage canvas(100, 100, QImage::Format_ARGB32);
        canvas.fill(Qt::blue);
        view.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        return canvas;
    };
    const QImage top = painted(tall);
    // Merely fitted, the image would be 25 wide in the middle; red at column 3 shows it spans the
    // view.
    EXPECT_EQ(top.pixelColor(3, 40), QColor(Qt::red)) << "the head, across the whole width";
    EXPECT_EQ(top.pixelColor(96, 60), QColor(Qt::green));
    EXPECT_EQ(top.pixelColor(50, 97), QColor(Qt::green));
    const QImage fitted = painted(wide);
    EXPECT_EQ(fitted.pixelColor(50, 10), QColor(Qt::blue)) << "a wide image still fits inside";
    EXPECT_EQ(fitted.pixelColor(50, 50), QColor(Qt::red));
}

TEST(AspectImageView, ClicksReachTheViewThatHoldsIt)
{
    struct Card : QWidget {
        int presses = 0;
        void mousePressEvent(QMouseEvent*) override { ++presses; }
    } card;
    card.resize(120, 120);
    auto* image = new AspectImageView(&card);
    image->setGeometry(10, 10, 100, 100);
    card.show();
    // The window handle used below exists only once the card has been shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    // Sent to the window, not to the card, so Qt itself picks the child under the point. That is
    // the image view, which has to let the press pass on to its parent.
    QTest::mouseClick(card.windowHandle(), Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(card.presses, 1);
}

TEST(RegionBorderWindow, DashesLieInTheFourPointBandOutsideTheRegion)
{
    const QRect region(300, 200, 160, 90);
    RegionBorderWindow border(region);
    EXPECT_EQ(border.geometry(), region.adjusted(-4, -4, 4, 4));
    const QRegion shape = border.mask();
    // The region in the window's own coordinates: the window starts at 296, 196, so the region
    // begins at 4, 4.
    const QRect inner = region.translated(-border.pos());
    EXPECT_TRUE(shape.intersected(inner).isEmpty()) << "nothing covers the region";
    EXPECT_EQ(shape.boundingRect(), QRect(0, 0, 168, 98)) << "the dashes reach the window's edges";
    int onTop = 0;
    // Row 1 runs through the top line. With 10 of every 16 points drawn, about 105 of 168 are set,
    // between the limits of 84 and 126.
    for (int x = 0; x < border.width(); ++x)
        onTop += shape.contains(QPoint(x, 1)) ? 1 : 0;
    EXPECT_GT(onTop, border.width() / 2) << "10 on, 6 off";
    EXPECT_LT(onTop, border.width() * 3 / 4);
    // The line fills rows 0 to 2, so row 3 is a clear gap between the dashes and the region.
    EXPECT_FALSE(shape.contains(QPoint(40, 3))) << "3-point line from the edge";
    EXPECT_TRUE(border.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(border.windowFlags().testFlag(Qt::WindowTransparentForInput));
}
