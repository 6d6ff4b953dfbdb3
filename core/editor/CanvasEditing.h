#pragma once

#include "core/editor/Annotation.h"
#include "core/editor/AnnotationTool.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <functional>
#include <optional>

namespace kivano {

// The editing rules of the canvas, in image pixels: hit testing, drafts under Shift, the minimum
// sizes, counter numbers and restyling. The widget feeds events through these.
struct CanvasEditing {
    // The drawn size of a text mark; the renderer measures, so hit tests agree with drawing.
    using TextMeasure = std::function<QSizeF(const Annotation&)>;

    // Hit slack in view points, and the samples per curve when hit-testing strokes.
    static constexpr double slackPoints = 8;
    static constexpr int strokeSteps = 12;

    static QRectF selectionBounds(const Annotation& mark, const TextMeasure& measure);
    // The top-most mark at `point`, as an index into `marks`; `scale` is view points per pixel.
    static std::optional<qsizetype> hitTest(const QList<Annotation>& marks, QPointF point, double scale,
                                            const TextMeasure& measure);

    static QPointF clamped(QPointF point, QSize imageSize);
    // A new mark of the tool's kind at `point` (already clamped), in the canvas's style.
    static Annotation draft(AnnotationTool tool, QPointF point, const RGBAColor& color, double lineWidth);
    // The draft dragged to `point`: strokes grow (a straight 45-degree line with Shift), arrows
    // snap to 45 degrees and other shapes become squares with Shift.
    static void drag(Annotation& draft, QPointF point, bool shift, QSize imageSize);
    static bool isLargeEnough(const Annotation& mark);
    // One more than the largest counter number, saturating at the largest 64-bit value.
    static qint64 nextCounterNumber(const QList<Annotation>& marks);
    // The canvas's colour, and its size's width (or font size for text), pixelate keeping its width.
    static void restyle(Annotation& mark, const RGBAColor& color, StrokeSize size, double imageScale);
};

// Undo and redo by whole-list snapshots; marks share their point lists, so a snapshot is cheap.
class AnnotationHistory {
public:
    static constexpr int limit = 100;

    // Call before every change: keeps `current`, drops the oldest beyond the limit, clears redo.
    void record(const QList<Annotation>& current);
    // The list to show instead of `current`, or none when there is nothing to undo or redo.
    std::optional<QList<Annotation>> undo(const QList<Annotation>& current);
    std::optional<QList<Annotation>> redo(const QList<Annotation>& current);
    bool canUndo() const { return !undo_.isEmpty(); }
    bool canRedo() const { return !redo_.isEmpty(); }

private:
    QList<QList<Annotation>> undo_;
    QList<QList<Annotation>> redo_;
};

} // namespace kivano
