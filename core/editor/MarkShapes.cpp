/*
 * Derives the dimensions of arrows, counters and text from a mark's points, line width and
 * optional values. Sizes scale with the line width or radius, with lower limits that keep thin
 * marks visible.
 */
#include "core/editor/MarkShapes.h"

#include "core/editor/Annotation.h"

#include <algorithm>
#include <cmath>

namespace kivano {

double MarkShapes::shadowRadius(double lineWidth)
{
    return std::max(2.0, 1.2 * lineWidth);
}

std::optional<MarkShapes::Arrow> MarkShapes::arrow(const Annotation& mark)
{
    const QPointF d = mark.end - mark.start;
    const double length = std::hypot(d.x(), d.y());
    // Written as a negation so that a NaN length is refused too, before the division below.
    if (!(length > 1) || !std::isfinite(length))
        return std::nullopt;
    const QPointF u = d / length;
    const QPointF normal(-u.y(), u.x());
    // The head grows with the line but takes at most 0.7 of the arrow: width 4 gives 22.4 at
    // length 100, yet 7 at length 10.
    const double head = std::min(3.6 * mark.lineWidth + 8, 0.7 * length);
    const QPointF base = mark.end - head * u;
    const double halfBase = 0.475 * head;
    Arrow arrow;
    arrow.shaftStart = mark.start;
    arrow.shaftEnd = mark.end - 0.6 * head * u;
    arrow.tip = mark.end;
    arrow.baseLeft = base + halfBase * normal;
    arrow.baseRight = base - halfBase * normal;
    arrow.headLength = head;
    arrow.outlineWidth = std::max(1.0, 0.4 * mark.lineWidth);
    return arrow;
}

MarkShapes::Counter MarkShapes::counter(const Annotation& mark)
{
    Counter counter;
    counter.centre = mark.start;
    counter.radius = mark.counterRadius();
    counter.ringWidth = std::max(1.5, 0.12 * counter.radius);
    counter.fontSize = 1.1 * counter.radius;
    // A counter without a number shows 1.
    counter.digits = QString::number(mark.number.value_or(1));
    counter.darkDigits = mark.color.isLight();
    return counter;
}

double MarkShapes::fontSize(const Annotation& mark)
{
    return mark.fontSize.value_or(48);
}

} // namespace kivano
