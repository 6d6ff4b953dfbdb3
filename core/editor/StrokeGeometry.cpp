/*
 * Builds, smooths and measures free-hand strokes. Points are collected through the rounding and
 * spacing rule, then turned into a path of curves for a smooth line. Hit distances flatten that
 * same path back into points and take the nearest segment, so they follow the curve rather than
 * the raw points. Length and bounds use the raw points.
 */
#include "core/editor/StrokeGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivano {

namespace {

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

QPointF midpoint(QPointF a, QPointF b)
{
    return {(a.x() + b.x()) / 2, (a.y() + b.y()) / 2};
}

QPointF quadPoint(QPointF from, QPointF control, QPointF to, double t)
{
    const double u = 1 - t;
    return u * u * from + 2 * u * t * control + t * t * to;
}

QList<QPointF> flattened(const QList<StrokeGeometry::PathElement>& path, int steps)
{
    QList<QPointF> points;
    for (const auto& element : path) {
        if (const auto* move = std::get_if<StrokeGeometry::Move>(&element)) {
            points.append(move->point);
        } else if (const auto* line = std::get_if<StrokeGeometry::Line>(&element)) {
            points.append(line->point);
        } else {
            const auto& quad = std::get<StrokeGeometry::Quad>(element);
            // A curve starts where the previous element ended, which is the last point emitted.
            const QPointF from = points.isEmpty() ? quad.to : points.last();
            // Starts at 1 because the point for t = 0 is already in the list; k = steps lands
            // exactly on the curve's end.
            for (int k = 1; k <= steps; ++k)
                points.append(quadPoint(from, quad.control, quad.to, double(k) / steps));
        }
    }
    return points;
}

} // namespace

QPointF StrokeGeometry::rounded(QPointF point)
{
    return {std::round(point.x() * 10) / 10, std::round(point.y() * 10) / 10};
}

QList<QPointF> StrokeGeometry::appending(QPointF point, const QList<QPointF>& points, double minDistance)
{
    // Spacing is measured from the rounded point, the one that would be stored. A minDistance of 0
    // therefore still lets duplicates in.
    const QPointF r = rounded(point);
    if (!points.isEmpty() && distance(points.last(), r) < minDistance)
        return points;
    QList<QPointF> result = points;
    result.append(r);
    return result;
}

QList<StrokeGeometry::PathElement> StrokeGeometry::smoothedPath(const QList<QPointF>& points)
{
    const qsizetype n = points.size();
    if (n == 0)
        return {};
    // A single point gives a line back to itself, so a dot still has a path.
    if (n <= 2)
        return {Move{points.first()}, Line{points.last()}};
    QList<PathElement> path{Move{points.first()}};
    // For A, B, C, D the path moves to A, curves around B to the middle of BC, curves around C to
    // the middle of CD, then runs straight to D. Adjacent curves share their tangent at the
    // midpoints, so the joins show no corner.
    for (qsizetype i = 1; i <= n - 2; ++i)
        path.append(Quad{midpoint(points[i], points[i + 1]), points[i]});
    path.append(Line{points.last()});
    return path;
}

double StrokeGeometry::length(const QList<QPointF>& points)
{
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        total += distance(points[i - 1], points[i]);
    return total;
}

bool StrokeGeometry::isLongEnough(const QList<QPointF>& points)
{
    return length(points) > minimumLength;
}

double StrokeGeometry::distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    const double lengthSquared = QPointF::dotProduct(d, d);
    // Coinciding ends would make the division below 0/0; the segment is then treated as a point.
    if (lengthSquared <= 0)
        return distance(p, a);
    // Clamping keeps the nearest point on the segment: for (0,0) to (10,0) and p = (13,4), t drops
    // from 1.3 to 1 and the distance is 5.
    const double t = std::clamp(QPointF::dotProduct(p - a, d) / lengthSquared, 0.0, 1.0);
    return distance(p, a + t * d);
}

double StrokeGeometry::distanceToPolyline(QPointF p, const QList<QPointF>& points)
{
    if (points.isEmpty())
        return std::numeric_limits<double>::infinity();
    if (points.size() == 1)
        return distance(p, points.first());
    double best = std::numeric_limits<double>::infinity();
    for (qsizetype i = 1; i < points.size(); ++i)
        best = std::min(best, distanceToSegment(p, points[i - 1], points[i]));
    return best;
}

double StrokeGeometry::distanceToStroke(QPointF p, const QList<QPointF>& points, int steps)
{
    // With no steps the curves would add no points and the bends would be lost, hence the minimum
    // of 1.
    return distanceToPolyline(p, flattened(smoothedPath(points), std::max(1, steps)));
}

QPointF StrokeGeometry::snapped45(QPointF point, QPointF anchor)
{
    const double theta = std::atan2(point.y() - anchor.y(), point.x() - anchor.x());
    const double r = distance(anchor, point);
    // Only the angle changes; the distance to the anchor is kept. From the origin, (10,3) at about
    // 17 degrees becomes roughly (10.44, 0).
    const double snapped = std::round(theta / (M_PI / 4)) * (M_PI / 4);
    return {anchor.x() + r * std::cos(snapped), anchor.y() + r * std::sin(snapped)};
}

std::optional<QRectF> StrokeGeometry::bounds(const QList<QPointF>& points)
{
    if (points.isEmpty())
        return std::nullopt;
    double minX = points.first().x(), maxX = minX;
    double minY = points.first().y(), maxY = minY;
    for (const QPointF& p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

} // namespace kivano
