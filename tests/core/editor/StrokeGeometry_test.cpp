/*
 * Checks the pure geometry of freehand strokes: points are rounded and thinned as they are added,
 * smoothed into a path of moves, lines and quadratic curves, then measured for length, bounds and
 * distance. Distance to a stroke is taken from the smoothed curve and not from the raw points, so
 * the smoothing and hit testing have to agree.
 */
#include "core/editor/StrokeGeometry.h"

#include <cmath>
#include <gtest/gtest.h>

using kivano::StrokeGeometry;
using Path = QList<StrokeGeometry::PathElement>;

TEST(StrokeGeometry, RoundsHalvesAwayFromZero)
{
    // Coordinates are kept to one decimal; 2.25 lies exactly halfway, and its sign decides the
    // direction.
    EXPECT_EQ(StrokeGeometry::rounded({2.25, -2.25}), QPointF(2.3, -2.3));
    EXPECT_EQ(StrokeGeometry::rounded({10.04, 5.96}), QPointF(10, 6));
}

TEST(StrokeGeometry, AppendsOnlyPointsFarEnough)
{
    // An empty list takes its first point whatever the minimum is, and stores it rounded.
    QList<QPointF> points = StrokeGeometry::appending({10.04, 5.96}, {}, 1);
    EXPECT_EQ(points, (QList<QPointF>{{10, 6}}));
    points = StrokeGeometry::appending({10.5, 6}, points, 1);
    EXPECT_EQ(points.size(), 1) << "0.5 is closer than 1";
    points = StrokeGeometry::appending({11, 6}, points, 1);
    EXPECT_EQ(points.size(), 2) << "exactly the minimum distance is enough";
    // The same point again is at distance 0, which meets a minimum of 0, so duplicates are kept.
    points = StrokeGeometry::appending({11, 6}, points, 0);
    EXPECT_EQ(points.size(), 3) << "a minimum of 0 keeps every point";
}

// An inner point becomes the control point of a curve that ends at the midpoint to the next point:
// for (10, 0) and (10, 10) that is (10, 5). A line then reaches the last point. A single point
// still gets a line to itself, so the path is not a bare move.
TEST(StrokeGeometry, SmoothsThroughMidpoints)
{
    using M = StrokeGeometry::Move;
    using L = StrokeGeometry::Line;
    using Q = StrokeGeometry::Quad;
    const struct {
        QList<QPointF> points;
        Path path;
    } cases[] = {
        {{}, {}},
        {{{1, 2}}, {M{{1, 2}}, L{{1, 2}}}},
        {{{0, 0}, {4, 0}}, {M{{0, 0}}, L{{4, 0}}}},
        {{{0, 0}, {10, 0}, {10, 10}}, {M{{0, 0}}, Q{{10, 5}, {10, 0}}, L{{10, 10}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrokeGeometry::smoothedPath(c.points), c.path) << c.points.size() << " points";
}

TEST(StrokeGeometry, LengthAndMinimum)
{
    EXPECT_EQ(StrokeGeometry::length({{1, 1}}), 0);
    EXPECT_EQ(StrokeGeometry::length({{0, 0}, {3, 0}}), 3);
    // A length of exactly 3 is too short; 3.1 passes.
    EXPECT_FALSE(StrokeGeometry::isLongEnough({{0, 0}, {3, 0}}));
    EXPECT_TRUE(StrokeGeometry::isLongEnough({{0, 0}, {3, 0}, {3, 0.1}}));
}

TEST(StrokeGeometry, Distances)
{
    EXPECT_EQ(StrokeGeometry::distanceToSegment({5, 5}, {0, 0}, {10, 0}), 5);
    EXPECT_EQ(StrokeGeometry::distanceToSegment({-3, 4}, {0, 0}, {10, 0}), 5) << "clamped to the end";
    EXPECT_EQ(StrokeGeometry::distanceToSegment({3, 4}, {0, 0}, {0, 0}), 5) << "degenerate segment";
    // With no points the distance is infinite, so a comparison with any finite tolerance fails
    // without a special case.
    EXPECT_TRUE(std::isinf(StrokeGeometry::distanceToPolyline({0, 0}, {})));
    EXPECT_EQ(StrokeGeometry::distanceToPolyline({0, 4}, {{3, 0}}), 5);
    EXPECT_TRUE(std::isinf(StrokeGeometry::distanceToStroke({0, 0}, {}, 12)));
    // The curve bends inside the corner: (10, 0) itself is not on the smoothed stroke.
    const QList<QPointF> corner{{0, 0}, {10, 0}, {10, 10}};
    EXPECT_GT(StrokeGeometry::distanceToStroke({10, 0}, corner, 12), 1.0);
    // Halfway along the curve from (0, 0) to (10, 5) with control (10, 0): x = 5 + 2.5, y = 1.25.
    EXPECT_LT(StrokeGeometry::distanceToStroke({7.5, 1.25}, corner, 12), 0.1) << "the curve's middle";
    EXPECT_EQ(StrokeGeometry::distanceToStroke({0, 0}, corner, 0), StrokeGeometry::distanceToStroke({0, 0}, corner, 1));
}

TEST(StrokeGeometry, SnapsToFortyFiveDegrees)
{
    // (10, 4) lies at about 21.8 degrees, under the 22.5 where 45 takes over; (10, 6) at about 31
    // goes to the diagonal. The distance from the anchor is kept, so the x of 10 grows to the root
    // of 116.
    const QPointF flat = StrokeGeometry::snapped45({10, 4}, {0, 0});
    EXPECT_NEAR(flat.x(), std::sqrt(116.0), 1e-9);
    EXPECT_NEAR(flat.y(), 0, 1e-9);
    const QPointF diagonal = StrokeGeometry::snapped45({10, 6}, {0, 0});
    EXPECT_NEAR(diagonal.x(), std::sqrt(136.0 / 2), 1e-9);
    EXPECT_NEAR(diagonal.y(), std::sqrt(136.0 / 2), 1e-9);
    const QPointF around = StrokeGeometry::snapped45({5, 20}, {5, 10});
    EXPECT_NEAR(around.x(), 5, 1e-9);
    EXPECT_NEAR(around.y(), 20, 1e-9);
}

TEST(StrokeGeometry, Bounds)
{
    EXPECT_FALSE(StrokeGeometry::bounds({}));
    // One point gives an empty rectangle at its place, which is different from no bounds at all.
    EXPECT_EQ(*StrokeGeometry::bounds({{3, 4}}), QRectF(3, 4, 0, 0));
    EXPECT_EQ(*StrokeGeometry::bounds({{3, 4}, {-1, 10}, {2, 2}}), QRectF(-1, 2, 4, 8));
}
