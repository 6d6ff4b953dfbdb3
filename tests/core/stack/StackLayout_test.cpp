/*
 * Verifies how a stack of cards is fitted into the visible part of a screen. Each image gets a
 * height from the card width and its aspect, then cards are taken from the newest backwards until
 * one no longer fits. Those taken are placed upwards from a footer at the left or right edge, and
 * the footer text tells how many are left out. Sizes are passed oldest first, and each card keeps
 * its index into that list.
 */
#include "core/stack/StackLayout.h"

#include <gtest/gtest.h>

using kivano::StackLayout;

namespace {

QList<QSize> repeated(QSize size, int count)
{
    return QList<QSize>(count, size);
}

const QRectF kScreen900(0, 0, 1440, 900); // visible frame, lower-left origin

} // namespace

TEST(StackLayout, CardHeightKeepsAspectWithinBounds)
{
    // Heights are bounded by 0.46 and 0.9 of the width and rounded to whole points. For 1 x 5000
    // the aspect 0.0002 is raised to 0.01, the height becomes 22400, and the cap brings it to
    // 201.6, so 202. At width 184 a 1080p image gives exactly 103.5, so 104.
    const struct {
        double width;
        QSize pixels;
        double height;
    } cases[] = {
        {224, {1920, 1080}, 126}, // 224 / 1.777 = 126.0
        {224, {1000, 1000}, 202}, // 0.9 W = 201.6, rounded
        {224, {4000, 100}, 103},  // raised to 0.46 W = 103.04
        {224, {1920, 0}, 140},    // no height: aspect 1.6
        {224, {0, 0}, 140},
        {224, {1, 5000}, 202},    // aspect floored at 0.01, then capped at 0.9 W
        {184, {1920, 1080}, 104}, // 103.5 rounds half away from zero
        {272, {1920, 1080}, 153},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StackLayout::cardHeight(c.width, c.pixels), c.height) << c.pixels.width() << "x" << c.pixels.height();
}

TEST(StackLayout, ShowsWhatFitsFromTheNewest)
{
    // 830 of the 900 points are available. The first card costs its height and each further one 10
    // more: six 1080p cards take 126 + 5 x 136 = 806 and a seventh would need 942. Three squares
    // take 626 and a fourth would need 838.
    const struct {
        const char* name;
        QList<QSize> sizes;
        int shown;
        int hidden;
        QString footer;
    } cases[] = {
        {"twenty 1080p", repeated({1920, 1080}, 20), 6, 14, QString::fromUtf8("⠿ 20개 · 14개 숨김")},
        {"twenty squares", repeated({800, 800}, 20), 3, 17, QString::fromUtf8("⠿ 20개 · 17개 숨김")},
        {"five fit", repeated({1920, 1080}, 5), 5, 0, QString::fromUtf8("⠿ 5개 모두 끌기")},
        {"one very tall", {{10, 8000}}, 1, 0, QString::fromUtf8("⠿ 1개 모두 끌기")},
        {"no height", repeated({640, 0}, 3), 3, 0, QString::fromUtf8("⠿ 3개 모두 끌기")},
    };
    for (const auto& c : cases) {
        const StackLayout layout = StackLayout::make(kScreen900, false, 224, c.sizes);
        EXPECT_EQ(layout.cards.size(), c.shown) << c.name;
        EXPECT_EQ(layout.hiddenCount, c.hidden) << c.name;
        EXPECT_EQ(layout.footerText, c.footer) << c.name;
        ASSERT_FALSE(layout.cards.isEmpty()) << c.name;
        // The cards run from oldest to newest, so the last one must carry the last index of the
        // input.
        EXPECT_EQ(layout.cards.last().index, c.sizes.size() - 1) << c.name << ": the newest is always shown";
    }
}

TEST(StackLayout, ATallerOlderCardEndsTheWalk)
{
    // Budget 558 - 70 = 488: the newest costs 126, the square 212, leaving 150; the tall card
    // (212) does not fit, and the strip below it (113) is not tried although it would fit.
    const QList<QSize> sizes = {{4000, 100}, {10, 8000}, {800, 800}, {1920, 1080}};
    const StackLayout small = StackLayout::make(QRectF(0, 0, 1000, 558), false, 224, sizes);
    ASSERT_EQ(small.cards.size(), 2);
    EXPECT_EQ(small.cards[0].index, 2);
    // The strip counts as hidden too: the cards shown are an unbroken run ending at the newest.
    EXPECT_EQ(small.hiddenCount, 2);
}

TEST(StackLayout, StacksUpwardsFromTheFooterAtTheChosenEdge)
{
    // The offset origin shows that positions are relative to the visible frame and not to zero:
    // the footer sits at 40 + 16 = 56.
    const QRectF visible(100, 40, 1440, 860); // a panel takes the bottom 40 points
    const QList<QSize> sizes = {{1920, 1080}, {800, 800}};

    const StackLayout right = StackLayout::make(visible, false, 224, sizes);
    EXPECT_EQ(right.footerFrame, QRectF(100 + 1440 - 16 - 224, 56, 224, 28));
    ASSERT_EQ(right.cards.size(), 2);
    // The first card starts 38 above the footer's bottom edge: its height of 28 and a gap of 10.
    EXPECT_EQ(right.cards[0].frame, QRectF(1300, 56 + 38, 224, 126));            // oldest, lowest
    EXPECT_EQ(right.cards[1].frame, QRectF(1300, 56 + 38 + 126 + 10, 224, 202)); // newest on top

    const StackLayout left = StackLayout::make(visible, true, 184, sizes);
    EXPECT_EQ(left.footerFrame.x(), 116);
    EXPECT_EQ(left.cards[1].frame.x(), 116);
    // A card moves 36 points towards its own screen edge: 116 - 36 = 80 on the left, 1300 + 36 =
    // 1336 on the right.
    EXPECT_EQ(StackLayout::outward(left.cards[1].frame, true).x(), 80);
    EXPECT_EQ(StackLayout::outward(right.cards[1].frame, false).x(), 1336);
}

TEST(StackLayout, EmptyStackHasNoFooter)
{
    const StackLayout layout = StackLayout::make(kScreen900, false, 224, {});
    EXPECT_TRUE(layout.cards.isEmpty());
    EXPECT_FALSE(layout.hasFooter);
    EXPECT_EQ(layout.hiddenCount, 0);
}
