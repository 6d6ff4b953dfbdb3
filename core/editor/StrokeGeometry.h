#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <optional>
#include <variant>

namespace kivano {

// Geometry of free-hand strokes and of the 45-degree constraint, in image pixels. Pure functions.
struct StrokeGeometry {
    struct Move {
        QPointF point;
        friend bool operator==(const Move&, const Move&) = default;
    };
    struct Line {
        QPointF point;
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct Quad {
        QPointF to;
        QPointF control;
        friend bool operator==(const Quad&, const Quad&) = default;
    };
    using PathElement = std::variant<Move, Line, Quad>;

    // A stroke shorter than this (or exactly this long) is not kept.
    static constexpr double minimumLength = 3;

    // Each coordinate rounded to a tenth, halves away from zero.
    static QPointF rounded(QPointF point);
    // The list with the rounded point appended, unless it lies closer than minDistance to the last.
    static QList<QPointF> appending(QPointF point, const QList<QPointF>& points, double minDistance);
    // Through the midpoints of consecutive points, each inner point the control of its curve.
    static QList<PathElement> smoothedPath(const QList<QPointF>& points);
    static double length(const QList<QPointF>& points);
    static bool isLongEnough(const QList<QPointF>& points);
    static double distanceToSegment(QPointF p, QPointF a, QPointF b);
    // Infinite for no points.
    static double distanceToPolyline(QPointF p, const QList<QPointF>& points);
    // Distance to the smoothed stroke, each curve flattened into `steps` samples (at least 1).
    static double distanceToStroke(QPointF p, const QList<QPointF>& points, int steps);
    // The point turned around the anchor onto the nearest of the eight 45-degree directions.
    static QPointF snapped45(QPointF point, QPointF anchor);
    // No rectangle for no points; a zero-size one for a single point.
    static std::optional<QRectF> bounds(const QList<QPointF>& points);
};

} // namespace kivano
