/*
 * Turns pointer input into marks and keeps the snapshots that undo them. A mark starts in draft,
 * grows through drag, and isLargeEnough then tells whether it is big enough to keep. Hit testing
 * converts view distances into image pixels, so the slack feels the same at any zoom. The history
 * owns no current list: the caller passes it in and shows the one it gets back.
 */
#include "core/editor/CanvasEditing.h"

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

// Maps by name because the two enums differ in order: pen is 5 among the tools but 7 among the
// kinds. The select tool has no kind of its own and falls through to arrow.
Annotation::Kind kindOf(AnnotationTool tool)
{
    switch (tool) {
    case AnnotationTool::rectangle:
        return Annotation::Kind::rectangle;
    case AnnotationTool::ellipse:
        return Annotation::Kind::ellipse;
    case AnnotationTool::text:
        return Annotation::Kind::text;
    case AnnotationTool::pen:
        return Annotation::Kind::pen;
    case AnnotationTool::highlight:
        return Annotation::Kind::highlight;
    case AnnotationTool::pixelate:
        return Annotation::Kind::pixelate;
    case AnnotationTool::counter:
        return Annotation::Kind::counter;
    case AnnotationTool::select:
    case AnnotationTool::arrow:
        break;
    }
    return Annotation::Kind::arrow;
}

bool hits(const Annotation& mark, QPointF q, double scale, const CanvasEditing::TextMeasure& measure)
{
    // Slack is fixed in view points, so it grows in pixels as the view shrinks: at scale 0.5 it is
    // 16 pixels.
    const double slack = CanvasEditing::slackPoints / scale;
    if (mark.isStroke()) {
        // Wide strokes reach past the slack. At scale 1 a pen of width 4 gets max(8, 4 + 2) = 8,
        // while a highlight of the same line width paints 16 and gets max(8, 4 + 8) = 12.
        const double reach = std::max(slack, 4 / scale + mark.paintedWidth() / 2);
        // The smoothed curve stays inside its points' box: far from the box, far from the stroke.
        const auto box = StrokeGeometry::bounds(mark.pointList());
        if (!box || !box->adjusted(-reach, -reach, reach, reach).contains(q))
            return false;
        return StrokeGeometry::distanceToStroke(q, mark.pointList(), CanvasEditing::strokeSteps) <= reach;
    }
    switch (mark.kind) {
    case Annotation::Kind::counter:
        return distance(q, mark.start) <= mark.counterRadius() + slack;
    case Annotation::Kind::arrow:
        return StrokeGeometry::distanceToSegment(q, mark.start, mark.end) <= std::max(slack, mark.lineWidth);
    default:
        return CanvasEditing::selectionBounds(mark, measure).adjusted(-slack, -slack, slack, slack).contains(q);
    }
}

} // namespace

QRectF CanvasEditing::selectionBounds(const Annotation& mark, const TextMeasure& measure)
{
    // Strokes are handled before the switch, since a highlight may be a stroke or a rectangle. A
    // stroke without points has an empty rectangle.
    if (mark.isStroke())
        return mark.strokeBounds().value_or(QRectF());
    switch (mark.kind) {
    case Annotation::Kind::arrow: {
        const double w = mark.lineWidth;
        return mark.rect().adjusted(-w, -w, w, w);
    }
    case Annotation::Kind::counter: {
        const double r = mark.counterRadius();
        return QRectF(mark.start.x() - r, mark.start.y() - r, 2 * r, 2 * r);
    }
    case Annotation::Kind::text:
        return QRectF(mark.start, measure(mark));
    default:
        return mark.rect();
    }
}

std::optional<qsizetype> CanvasEditing::hitTest(const QList<Annotation>& marks, QPointF point, double scale,
                                                const TextMeasure& measure)
{
    // Written as a negation so that NaN is refused along with zero and negatives, before anything
    // divides by the scale.
    if (!(scale > 0))
        return std::nullopt;
    // Later marks lie on top, so the search runs from the end and stops at the first hit.
    for (qsizetype i = marks.size() - 1; i >= 0; --i) {
        if (hits(marks[i], point, scale, measure))
            return i;
    }
    return std::nullopt;
}

QPointF CanvasEditing::clamped(QPointF point, QSize imageSize)
{
    // The far edge is included: in an image 100 pixels wide, x may be 100.
    return {std::clamp(point.x(), 0.0, double(imageSize.width())), std::clamp(point.y(), 0.0, double(imageSize.height()))};
}

Annotation CanvasEditing::draft(AnnotationTool tool, QPointF point, const RGBAColor& color, double lineWidth)
{
    Annotation mark;
    mark.kind = kindOf(tool);
    mark.start = point;
    mark.end = point;
    mark.color = color;
    mark.lineWidth = lineWidth;
    // A non-null point list is what makes drag and isLargeEnough treat the mark as a stroke, and
    // what makes a highlight freehand.
    if (tool == AnnotationTool::pen || tool == AnnotationTool::highlight)
        mark.points = Annotation::makePoints(StrokeGeometry::appending(point, {}, 1));
    return mark;
}

void CanvasEditing::drag(Annotation& draft, QPointF point, bool shift, QSize imageSize)
{
    const QPointF c = clamped(point, imageSize);
    if (draft.points && !draft.points->isEmpty()) {
        QList<QPointF> points;
        // Shift rebuilds the stroke from its first point alone. The points drawn before are
        // dropped and do not return when Shift is released; the stroke then goes on from the
        // straight line.
        if (shift) {
            const QPointF first = draft.points->first();
            // Snapping can carry the point out of the image, so it is clamped a second time.
            const QPointF t = clamped(StrokeGeometry::snapped45(c, first), imageSize);
            points = StrokeGeometry::appending(t, {first}, 0);
        } else {
            points = StrokeGeometry::appending(c, *draft.points, 1);
        }
        // Taken from the stored points rather than the pointer, and read before the list is moved
        // away.
        draft.end = points.last();
        draft.points = Annotation::makePoints(std::move(points));
        return;
    }
    if (!shift) {
        draft.end = c;
    } else if (draft.kind == Annotation::Kind::arrow) {
        draft.end = StrokeGeometry::snapped45(c, draft.start);
    } else {
        const double dx = c.x() - draft.start.x();
        const double dy = c.y() - draft.start.y();
        // The longer side sets the square and each sign keeps its direction: a drag of (30, -50)
        // ends at (50, -50) from the start.
        const double d = std::max(std::abs(dx), std::abs(dy));
        draft.end = {draft.start.x() + (dx < 0 ? -d : d), draft.start.y() + (dy < 0 ? -d : d)};
    }
}

bool CanvasEditing::isLargeEnough(const Annotation& mark)
{
    // Strokes are judged by the length drawn, because start and end can meet in a closed loop.
    if (mark.points)
        return StrokeGeometry::length(*mark.points) > StrokeGeometry::minimumLength;
    if (mark.kind == Annotation::Kind::arrow)
        return distance(mark.start, mark.end) > 6;
    const QRectF r = mark.rect();
    // Both sides must exceed 4, so a shape 100 wide and 3 high is too small.
    return r.width() > 4 && r.height() > 4;
}

qint64 CanvasEditing::nextCounterNumber(const QList<Annotation>& marks)
{
    std::optional<qint64> largest;
    for (const Annotation& mark : marks) {
        // Starting from the smallest value lets negative numbers count: a lone -5 is followed by
        // -4.
        if (mark.kind == Annotation::Kind::counter && mark.number)
            largest = std::max(largest.value_or(std::numeric_limits<qint64>::min()), *mark.number);
    }
    if (!largest)
        return 1;
    // Adding one here would overflow a signed integer, which is undefined behaviour.
    if (*largest == std::numeric_limits<qint64>::max())
        return *largest;
    return *largest + 1;
}

void CanvasEditing::restyle(Annotation& mark, const RGBAColor& color, StrokeSize size, double imageScale)
{
    mark.color = color;
    // Pixelate returns after the colour is set, so its line width stays as it was.
    if (mark.kind == Annotation::Kind::pixelate)
        return;
    if (mark.kind == Annotation::Kind::text)
        mark.fontSize = StrokeSizes::fontSize(size) * imageScale;
    else
        mark.lineWidth = StrokeSizes::lineWidth(size) * imageScale;
}

void AnnotationHistory::record(const QList<Annotation>& current)
{
    // Makes room before appending, so the 101st record pushes out the first and the stack never
    // exceeds the limit.
    if (undo_.size() >= limit)
        undo_.removeFirst();
    undo_.append(current);
    redo_.clear();
}

std::optional<QList<Annotation>> AnnotationHistory::undo(const QList<Annotation>& current)
{
    if (undo_.isEmpty())
        return std::nullopt;
    // The current list goes to the other stack, so redo can bring it back. The caller must then
    // show the returned list, or the next step would store the wrong state.
    redo_.append(current);
    return undo_.takeLast();
}

std::optional<QList<Annotation>> AnnotationHistory::redo(const QList<Annotation>& current)
{
    if (redo_.isEmpty())
        return std::nullopt;
    // No limit check is needed: undo and redo only trade one entry between the stacks, so their
    // total stays what record left.
    undo_.append(current);
    return redo_.takeLast();
}

} // namespace kivano
