/*
 * Pins down the two calculations that size a dragged pile. One fits a single card image between an
 * upper bound and a minimum, the other lays out the cascade of frames shown when the footer is
 * dragged. Both take plain sizes and return geometry, so the tests need no window and share no
 * state.
 */
#include "core/stack/DragPile.h"

#include <gtest/gtest.h>

using namespace kivano;

TEST(DragPile, CardImageFitsWithinItsBoundsAndKeepsAMinimum)
{
    // The minimum is applied after scaling and may break the aspect: 300 x 2000 scales by 220 /
    // 2000 = 0.11 to 33 x 220, then the width alone rises to 48.
    const struct {
        QSizeF points;
        QSizeF image;
    } cases[] = {
        {{1440, 900}, {320, 200}}, // 2880 x 1800 at scale 2
        {{100, 20}, {100, 32}},    // small: never scaled up, only heightened
        {{20, 10}, {48, 32}},
        {{300, 2000}, {48, 220}},  // tall: height bound, then widened
        {{320, 220}, {320, 220}},
    };
    for (const auto& c : cases) {
        const QSizeF size = DragPile::cardImageSize(c.points);
        EXPECT_NEAR(size.width(), c.image.width(), 0.01) << c.points.width() << "x" << c.points.height();
        EXPECT_NEAR(size.height(), c.image.height(), 0.01) << c.points.width() << "x" << c.points.height();
    }
}

TEST(DragPile, FooterFramesStepDownAndRightUpToTheSeventh)
{
    const QList<QSize> sizes(10, QSize(1920, 1080));
    const QList<QRectF> frames = DragPile::footerFrames(sizes, QPointF(100, 50));
    ASSERT_EQ(frames.size(), 10);
    const double height = 132 / (1920.0 / 1080.0);
    EXPECT_EQ(frames[0], QRectF(100 - 66, 50 - height / 2, 132, height));
    EXPECT_EQ(frames[1].topLeft() - frames[0].topLeft(), QPointF(7, 7));
    EXPECT_EQ(frames[6].topLeft() - frames[0].topLeft(), QPointF(42, 42));
    EXPECT_EQ(frames[9].topLeft(), frames[6].topLeft());
}

TEST(DragPile, FooterFrameHeightsFollowTheAspect)
{
    // A zero height falls back to aspect 1.6, so 132 / 1.6 = 82.5. 100 x 600 would be 792 high and
    // is capped at the width, 132. Flat images have no minimum: 132 / 40 = 3.3.
    const QList<QSize> sizes = {{640, 0}, {100, 600}, {200, 1000}, {1000, 1000}, {4000, 100}};
    const QList<QRectF> frames = DragPile::footerFrames(sizes, QPointF());
    const double heights[] = {82.5, 132, 132, 132, 3.3};
    for (int i = 0; i < frames.size(); ++i)
        EXPECT_NEAR(frames[i].height(), heights[i], 0.001) << i;
}
