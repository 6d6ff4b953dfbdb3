/*
 * Turns mouse and key events on the canvas into edits of the mark list. A press picks a mark,
 * opens a text field, drops a counter or starts a draft; moves then shift the picked mark or
 * stretch the draft, and the release settles either through endDrag(). Positions are converted to
 * image pixels at each event, so marks and drag origins do not depend on the view's size.
 */
#include "app/editor/AnnotationCanvas.h"

#include "platform/hotkeys/KeyPositions.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kivano {

void AnnotationCanvas::mousePressEvent(QMouseEvent* event)
{
    // Done before the button is checked, so any press closes an open field, and the hit test below
    // already sees the mark it left.
    commitTextEditing();
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const CanvasGeometry g = geometry();
    // Nothing fits in the view: there is no image point to act on.
    if (g.outerRect.isEmpty() || !(g.scale > 0))
        return;
    pressWithTool(event->position(), g.toImage(event->position()), g);
}

void AnnotationCanvas::pressWithTool(QPointF view, QPointF image, const CanvasGeometry& g)
{
    const QSize imageSize = renderer_.base().size();
    switch (tool_) {
    case AnnotationTool::select: {
        const auto hit = CanvasEditing::hitTest(annotations_, image, g.scale, [this](const Annotation& a) { return measureText(a); });
        selectedID_.reset();
        if (hit) {
            selectedID_ = annotations_[*hit].id;
            // Every later move starts from this copy. Nothing is recorded yet, so a plain click
            // selects without adding an undo step.
            movingOriginal_ = annotations_[*hit];
            dragOrigin_ = image;
            didRecordMove_ = false;
        }
        update();
        return;
    }
    case AnnotationTool::text:
        if (g.imageRect.contains(view))
            beginTextEditing(image);
        return;
    case AnnotationTool::counter:
        if (g.imageRect.contains(view))
            addCounter(image);
        return;
    default: {
        // A drawing may start in the padding, from a point clamped to the image; text and counter
        // ignore presses there.
        const QPointF c = CanvasEditing::clamped(image, imageSize);
        dragOrigin_ = c;
        draft_ = CanvasEditing::draft(tool_, c, color_, markLineWidth());
        return;
    }
    }
}

void AnnotationCanvas::addCounter(QPointF image)
{
    Annotation counter = CanvasEditing::draft(AnnotationTool::counter, image, color_, markLineWidth());
    counter.number = CanvasEditing::nextCounterNumber(annotations_);
    changeMarks([&](QList<Annotation>& marks) { marks.append(counter); });
}

void AnnotationCanvas::mouseMoveEvent(QMouseEvent* event)
{
    updateCursor(event->position());
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const CanvasGeometry g = geometry();
    if (!(g.scale > 0))
        return;
    const QPointF q = g.toImage(event->position());
    if (tool_ == AnnotationTool::select && movingOriginal_ && dragOrigin_) {
        // Only the first move records the list, still unchanged at that moment, so a whole drag is
        // undone in one step.
        if (!didRecordMove_) {
            history_.record(annotations_);
            didRecordMove_ = true;
        }
        Annotation moved = *movingOriginal_;
        // The shift is measured from the press and applied to the original: pressed at x 100,
        // moves to 110 and 125 shift it by 10, then 25, and never add up.
        moved.move(QSizeF(q.x() - dragOrigin_->x(), q.y() - dragOrigin_->y()));
        const auto it = std::find_if(annotations_.begin(), annotations_.end(), [&](const Annotation& a) { return a.id == moved.id; });
        if (it != annotations_.end())
            *it = moved;
        update();
        return;
    }
    if (!draft_)
        return;
    CanvasEditing::drag(*draft_, q, event->modifiers() & Qt::ShiftModifier, renderer_.base().size());
    update();
}

void AnnotationCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    endDrag();
    update();
}

void AnnotationCanvas::endDrag()
{
    // Only a move is reported here; a finished drawing goes through changeMarks(), which records
    // and reports by itself.
    if (didRecordMove_ && onChange)
        onChange();
    movingOriginal_.reset();
    movingLayersFor_.reset();
    dragOrigin_.reset();
    didRecordMove_ = false;
    finishDraft();
}

void AnnotationCanvas::finishDraft()
{
    if (!draft_)
        return;
    const Annotation mark = *draft_;
    draft_.reset();
    // A mark that is too small is dropped without an undo step.
    if (CanvasEditing::isLargeEnough(mark))
        changeMarks([&](QList<Annotation>& marks) { marks.append(mark); });
}

void AnnotationCanvas::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        deleteSelection();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (draft_)
            draft_.reset();
        else
            selectedID_.reset();
        update();
        return;
    }
    const bool onlyShift = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
                           && !KeyPositions::capsLockOn(event->nativeModifiers());
    // The tool is looked up by scan code rather than by character, so the keyboard layout does not
    // matter.
    const auto keyCode = KeyPositions::macKeyCode(event->nativeScanCode());
    const auto tool = keyCode ? AnnotationTools::forKeyCode(int(*keyCode)) : std::nullopt;
    if (onlyShift && tool) {
        if (onToolShortcut)
            onToolShortcut(*tool);
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kivano
