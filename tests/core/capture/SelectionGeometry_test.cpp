#include "core/capture/SelectionGeometry.h"

#include <gtest/gtest.h>

using namespace kivano::SelectionGeometry;

namespace {
const QSizeF kBounds(1440, 900);
}

TEST(SelectionGeometry, DragRectangles)
{
    const struct {
        QPointF from, to;
        Modifiers modifiers;
        QRectF rect;
    } cases[] = {
        {{100, 100}, {130, 180}, {}, QRectF(100, 100, 30, 80)},
        {{130, 180}, {100, 100}, {}, QRectF(100, 100, 30, 80)},
        // Shift: the larger side, on the side of the drag
        {{100, 100}, {130, 180}, {.shift = true}, QRectF(100, 100, 80, 80)},
        {{100, 100}, {70, 20}, {.shift = true}, QRectF(20, 20, 80, 80)},
        {{100, 100}, {130, 40}, {.shift = true}, QRectF(100, 40, 60, 60)},
        // a vertical drag: the zero width counts as positive
        {{100, 100}, {100, 60}, {.shift = true}, QRectF(100, 60, 40, 40)},
        // Option: grown from the start point
        {{200, 200}, {250, 220}, {.option = true}, QRectF(150, 180, 100, 40)},
        {{200, 200}, {150, 180}, {.option = true}, QRectF(150, 180, 100, 40)},
        // both: a square centred on the start point
        {{200, 200}, {250, 220}, {.shift = true, .option = true}, QRectF(150, 150, 100, 100)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rect(c.from, c.to, c.modifiers), c.rect) << c.to.x() << "," << c.to.y();
}

TEST(SelectionGeometry, ClippedAtTheScreenEdges)
{
    // an Option rectangle near the lower-left corner is cut there
    EXPECT_EQ(clipped(rect({10, 20}, {60, 70}, {.option = true}), kBounds), QRectF(0, 0, 60, 70));
    // a Shift square dragged past the top-right corner
    EXPECT_EQ(clipped(rect({1400, 850}, {1500, 870}, {.shift = true}), kBounds), QRectF(1400, 850, 40, 50));
    EXPECT_TRUE(clipped(QRectF(1500, 0, 10, 10), kBounds).isEmpty());
    EXPECT_EQ(clamped({-5, 950}, kBounds), QPointF(0, 900));
}

TEST(SelectionGeometry, SmallDragsAreClicks)
{
    EXPECT_FALSE(isSelection(QRectF(0, 0, 3, 100)));
    EXPECT_FALSE(isSelection(QRectF(0, 0, 100, 3.9)));
    EXPECT_TRUE(isSelection(QRectF(0, 0, 4, 4)));
}

TEST(SelectionGeometry, BadgeTexts)
{
    EXPECT_EQ(sizeText(QRectF(0, 0, 320, 240)), QString::fromUtf8("320 × 240"));
    EXPECT_EQ(sizeText(QRectF(0, 0, 99.5, 0.4)), QString::fromUtf8("100 × 0"));
    // 10 points right of and 20 points below the top-left corner
    EXPECT_EQ(coordinateText({10, 880}, 900), QStringLiteral("10, 20"));
}

TEST(SelectionGeometry, LoupeSourceStaysInsideTheImage)
{
    const QSize image(2880, 1800); // the screen at scale 2
    EXPECT_EQ(loupeSource({100, 800}, 900, 2, image), QPoint(192, 192));
    EXPECT_EQ(loupeSource({0, 900}, 900, 2, image), QPoint(0, 0));             // the very first pixel
    EXPECT_EQ(loupeSource({1440, 0}, 900, 2, image), QPoint(2863, 1783));      // the last one
    EXPECT_EQ(loupeSource({5, 5}, 10, 1, QSize(12, 40)), QPoint(0, 0));         // narrower than the loupe
}

TEST(SelectionGeometry, LoupeFlipsAtTheRightAndBottomEdges)
{
    EXPECT_EQ(loupeFrame({100, 500}, kBounds), QRectF(124, 357, 119, 119));
    EXPECT_EQ(loupeFrame({1400, 500}, kBounds), QRectF(1257, 357, 119, 119));
    EXPECT_EQ(loupeFrame({100, 100}, kBounds), QRectF(124, 124, 119, 119));
    // the coordinate badge goes under the loupe, or above it when there is no room
    EXPECT_EQ(infoBadgeOrigin(QRectF(124, 357, 119, 119), QSizeF(60, 21)), QPointF(153.5, 330));
    EXPECT_EQ(infoBadgeOrigin(QRectF(124, 20, 119, 119), QSizeF(60, 21)), QPointF(153.5, 145));
}

TEST(SelectionGeometry, SizeBadgePlacement)
{
    const QSizeF badge(80, 21);
    EXPECT_EQ(sizeBadgeOrigin(QRectF(200, 300, 100, 100), badge, kBounds), QPointF(220, 273));
    // near the bottom it moves inside the selection
    EXPECT_EQ(sizeBadgeOrigin(QRectF(200, 10, 100, 100), badge, kBounds), QPointF(220, 16));
    // never closer than 4 points to the left or right edge
    EXPECT_EQ(sizeBadgeOrigin(QRectF(0, 300, 20, 20), badge, kBounds), QPointF(4, 273));
    EXPECT_EQ(sizeBadgeOrigin(QRectF(1400, 300, 40, 20), badge, kBounds), QPointF(1356, 273));
    EXPECT_EQ(badgeSize(QSizeF(63.2, 14.5)), QSizeF(80, 21));
    EXPECT_EQ(hintBadgeOrigin(QSizeF(400, 21), kBounds), QPointF(520, 831));
}
