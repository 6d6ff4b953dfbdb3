/*
 * Exercises the canvas editing rules without a window: finding the mark under the pointer, shaping
 * a draft as it is dragged, refusing drafts that are too small, numbering counters, restyling, and
 * stepping through undo history. The editing functions work on plain marks, with the image size or
 * scale passed in and text measured by a callback, so results do not depend on installed fonts.
 * The history tests hand over the current list with each call, because undo and redo trade it for
 * a stored one.
 */
#include "core/editor/CanvasEditing.h"

#include <gtest/gtest.h>
#include <limits>

using kivano::Annotation;
using kivano::AnnotationHistory;
using kivano::AnnotationTool;
using kivano::CanvasEditing;
using kivano::RGBAColor;
using kivano::StrokeSize;

namespace {

const QSize kImage(400, 300);

QSizeF fixedTextSize(const Annotation&)
{
    return {100, 30};
}

Annotation mark(Annotation::Kind kind, QPointF start, QPointF end, double lineWidth = 4)
{
    Annotation a;
    a.kind = kind;
    a.start = start;
    a.end = end;
    a.lineWidth = lineWidth;
    return a;
}

Annotation counterNumbered(std::optional<qint64> number)
{
    Annotation a = mark(Annotation::Kind::counter, {10, 10}, {10, 10});
    a.number = number;
    return a;
}

// Runs a whole gesture, a press and one drag. The press point is clamped here before draft() sees
// it, while drag() clamps the pointer itself from the image size.
Annotation dragged(AnnotationTool tool, QPointF from, QPointF to, bool shift = false)
{
    Annotation d = CanvasEditing::draft(tool, CanvasEditing::clamped(from, kImage), RGBAColor{}, 4);
    CanvasEditing::drag(d, to, shift, kImage);
    return d;
}

} // namespace

TEST(CanvasEditing, HitTestPicksTheTopMostWithSlack)
{
    // List order is stacking order, so the search has to favour the highest index: (80, 80) lies
    // in both boxes and gives 1.
    const QList<Annotation> marks = {
        mark(Annotation::Kind::rectangle, {10, 10}, {110, 110}),
        mark(Annotation::Kind::ellipse, {50, 50}, {150, 150}),
        mark(Annotation::Kind::arrow, {200, 200}, {300, 200}, 1),
    };
    const double scale = 1; // slack 8 pixels
    const struct {
        QPointF point;
        std::optional<qsizetype> hit;
    } cases[] = {
        {{80, 80}, 1},      // overlap: the later mark
        {{20, 20}, 0},      // inside the box, far from the outline
        {{3, 60}, 0},       // 7 outside the box
        {{1, 60}, std::nullopt},
        {{250, 207}, 2},    // 7 from a thin shaft
        {{250, 209}, std::nullopt},
        {{306, 200}, 2},    // past the tip, within the slack
        {{309, 200}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanvasEditing::hitTest(marks, c.point, scale, fixedTextSize), c.hit) << c.point.x() << "," << c.point.y();
    EXPECT_EQ(CanvasEditing::hitTest(marks, {3, 60}, 4, fixedTextSize), std::nullopt) << "slack is 8 view points: 2 px at 4x";
    EXPECT_EQ(CanvasEditing::hitTest(marks, {20, 20}, 0, fixedTextSize), std::nullopt) << "no geometry, no hit";
}

TEST(CanvasEditing, HitTestOfStrokesCountersAndText)
{
    Annotation pen = mark(Annotation::Kind::pen, {}, {}, 2);
    pen.points = Annotation::makePoints({{0, 100}, {100, 100}});
    Annotation empty = mark(Annotation::Kind::pen, {}, {}, 2);
    empty.points = Annotation::makePoints({});
    const QList<Annotation> marks = {pen, empty, counterNumbered(3), mark(Annotation::Kind::text, {200, 200}, {200, 200})};
    // A distance of 8 hits and 9 misses, so half the line width, 1 here, is not added on top of
    // the slack.
    EXPECT_EQ(CanvasEditing::hitTest(marks, {50, 108}, 1, fixedTextSize), 0);
    EXPECT_EQ(CanvasEditing::hitTest(marks, {50, 109}, 1, fixedTextSize), std::nullopt);
    // Line width 4 gives a radius of 18.4, so the reach is 10 + 18.4 + 8 = 36.4, and a point
    // exactly on the limit still hits.
    EXPECT_EQ(CanvasEditing::hitTest(marks, {10 + 18.4 + 8, 10}, 1, fixedTextSize), 2) << "radius plus slack";
    EXPECT_EQ(CanvasEditing::hitTest(marks, {295, 225}, 1, fixedTextSize), 3) << "measured text box";
    EXPECT_EQ(CanvasEditing::selectionBounds(marks[3], fixedTextSize), QRectF(200, 200, 100, 30));
    // The corners sort to (10, 20) with size 20 by 30. The line width of 3 is then added on each
    // side: 10 - 3 = 7, 20 - 3 = 17, 20 + 6 = 26, 30 + 6 = 36.
    EXPECT_EQ(CanvasEditing::selectionBounds(mark(Annotation::Kind::arrow, {10, 50}, {30, 20}, 3), fixedTextSize),
              QRectF(7, 17, 26, 36));
}

TEST(CanvasEditing, DraftsAreClampedAndShiftConstrains)
{
    EXPECT_EQ(dragged(AnnotationTool::rectangle, {-50, 10}, {500, 20}).start, QPointF(0, 10));
    EXPECT_EQ(dragged(AnnotationTool::rectangle, {-50, 10}, {500, 20}).end, QPointF(400, 20));
    // The longer side wins and each axis keeps its own direction: the pointer is 30 right and 10
    // up, so the end goes 30 right and 30 up.
    EXPECT_EQ(dragged(AnnotationTool::rectangle, {100, 100}, {130, 90}, true).end, QPointF(130, 70)) << "square";
    EXPECT_EQ(dragged(AnnotationTool::ellipse, {100, 100}, {90, 140}, true).end, QPointF(60, 140));
    EXPECT_EQ(dragged(AnnotationTool::rectangle, {390, 100}, {400, 180}, true).end, QPointF(470, 180))
        << "the squared end is not clamped again";
    // The drag rises about 21.8 degrees and snaps to the horizontal; the tolerance allows for
    // rounding in the trigonometry.
    const QPointF arrowEnd = dragged(AnnotationTool::arrow, {0, 0}, {10, 4}, true).end;
    EXPECT_NEAR(arrowEnd.y(), 0, 1e-9);

    Annotation pen = dragged(AnnotationTool::pen, {10.04, 10}, {20, 10});
    EXPECT_EQ(pen.pointList(), (QList<QPointF>{{10, 10}, {20, 10}}));
    // Seen from the first point, (10, 10), the pointer is 20 right and 4 down, so it snaps flat.
    // The point list is replaced, not extended, or each Shift move would leave a kink behind.
    CanvasEditing::drag(pen, {30, 14}, true, kImage);
    EXPECT_EQ(pen.pointList().size(), 2) << "Shift makes a straight line from the first point";
    EXPECT_NEAR(pen.pointList().last().y(), 10, 1e-9);
    EXPECT_EQ(pen.end, pen.pointList().last());
    CanvasEditing::drag(pen, {35, 20}, false, kImage);
    EXPECT_EQ(pen.pointList().size(), 3) << "released Shift continues from the straight segment";
}

TEST(CanvasEditing, MinimumSizes)
{
    Annotation tiny = mark(Annotation::Kind::pen, {}, {});
    tiny.points = Annotation::makePoints({{0, 0}, {3, 0}});
    // The limits are exclusive: an arrow must be longer than 6, and a rectangle larger than 4 on
    // both sides, so 4 by 40 fails on its width alone.
    const struct {
        Annotation mark;
        bool kept;
    } cases[] = {
        {mark(Annotation::Kind::arrow, {0, 0}, {6, 0}), false},
        {mark(Annotation::Kind::arrow, {0, 0}, {6.1, 0}), true},
        {mark(Annotation::Kind::rectangle, {0, 0}, {4, 40}), false},
        {mark(Annotation::Kind::rectangle, {0, 0}, {4.5, 4.5}), true},
        {mark(Annotation::Kind::pixelate, {5, 5}, {5, 5}), false},
        {tiny, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanvasEditing::isLargeEnough(c.mark), c.kept) << Annotation::kindText(c.mark.kind).toStdString();
}

TEST(CanvasEditing, CounterNumbers)
{
    // The next number is the highest one plus one, not the count, so gaps are not refilled. Adding
    // one to the maximum would overflow a signed integer, which is undefined behaviour, so the
    // maximum is repeated.
    const qint64 max = std::numeric_limits<qint64>::max();
    const struct {
        QList<Annotation> marks;
        qint64 next;
    } cases[] = {
        {{}, 1},
        {{counterNumbered(1), counterNumbered(3)}, 4},    // 2 deleted
        {{counterNumbered(std::nullopt)}, 1},             // no number among them
        {{mark(Annotation::Kind::rectangle, {}, {})}, 1},
        {{counterNumbered(max)}, max},                    // saturates, never wraps
        {{counterNumbered(-5)}, -4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanvasEditing::nextCounterNumber(c.marks), c.next);
}

TEST(CanvasEditing, RestyleBySize)
{
    Annotation text = mark(Annotation::Kind::text, {}, {}, 0);
    Annotation pixelate = mark(Annotation::Kind::pixelate, {}, {}, 4);
    Annotation arrow = mark(Annotation::Kind::arrow, {}, {}, 4);
    const RGBAColor blue = RGBAColor::palette()[4];
    // Scale 2 turns the large font size of 36 into 72. Text keeps its line width of 0, and
    // pixelate takes the colour but keeps its width.
    for (Annotation* m : {&text, &pixelate, &arrow})
        CanvasEditing::restyle(*m, blue, StrokeSize::large, 2);
    EXPECT_EQ(text.fontSize, 72);
    EXPECT_EQ(text.lineWidth, 0);
    EXPECT_EQ(pixelate.lineWidth, 4);
    EXPECT_EQ(pixelate.color, blue);
    EXPECT_EQ(arrow.lineWidth, 14);
}

TEST(AnnotationHistory, KeepsAHundredSnapshots)
{
    AnnotationHistory history;
    QList<Annotation> marks;
    for (int i = 0; i < 101; ++i) {
        // Takes the list as it was before the change, so the snapshots hold 0 to 100 marks. The
        // limit of 100 drops the empty one, which is why undoing ends at one mark.
        history.record(marks);
        marks.append(mark(Annotation::Kind::rectangle, {double(i), 0}, {double(i) + 10, 10}));
    }
    int undos = 0;
    while (auto previous = history.undo(marks)) {
        marks = *previous;
        ++undos;
    }
    EXPECT_EQ(undos, 100) << "101 changes leave 100 undo steps";
    EXPECT_EQ(marks.size(), 1) << "the oldest snapshot was dropped";
    ASSERT_TRUE(history.redo(marks));
}

TEST(AnnotationHistory, ANewChangeEmptiesRedo)
{
    AnnotationHistory history;
    QList<Annotation> marks;
    history.record(marks);
    marks.append(mark(Annotation::Kind::arrow, {}, {10, 0}));
    marks = *history.undo(marks);
    EXPECT_TRUE(marks.isEmpty());
    EXPECT_TRUE(history.canRedo());
    // A new change starts from the undone state, so the stored redo list no longer follows from it
    // and has to go.
    history.record(marks);
    EXPECT_FALSE(history.canRedo());
    EXPECT_FALSE(history.redo(marks));
}
