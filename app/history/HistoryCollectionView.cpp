/*
 * Shows captures as a scrolling grid of reused cells and turns mouse and keys into selection,
 * drags and quick look. Scrolling, resizing and reloading all end in layoutCells(), which retires
 * the cells that left the visible rows, fills those that entered and then updates the prefetching.
 * Cells, selection and prefetched items are keyed by the capture's index, so when the list
 * changes, reloadData() has to renew them. A press records its point, index and anchor, and the
 * move and release that follow decide between a click, a drag and a rubber band.
 */
#include "app/history/HistoryCollectionView.h"

#include "app/history/HistoryCell.h"
#include "app/history/HistoryGridController.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

namespace kivano {

HistoryCollectionView::HistoryCollectionView(HistoryGridController& controller, QWidget* parent)
    : QAbstractScrollArea(parent), controller_(controller)
{
    layout_.cellHeight = HistoryCell::cellHeight();
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setMouseTracking(true);
    // The window's own colour, filled by the viewport: an opaque viewport scrolls by moving the
    // pixels already drawn and paints only the strip that scrolls in, where a see-through one
    // would paint every cell in sight again at each step.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(40);
}

void HistoryCollectionView::reloadData(int count)
{
    anchor_.reset();
    selectionAtAnchor_.clear();
    pendingSingleSelection_.reset();
    selection_.clear();
    QList<CaptureItem> withdrawn;
    for (auto it = prefetched_.cbegin(); it != prefetched_.cend(); ++it)
        withdrawn.append(controller_.itemAt(it.key()));
    prefetched_.clear();
    controller_.cancelPrefetch(withdrawn);
    // Cells are reused as they are: each is configured afresh, so a capture that stays keeps
    // its picture instead of flashing an empty box.
    layout_.count = count;
    // The range needs the new count. If it shrinks below the scroll position, the bar moves, and
    // layoutCells() already runs once through scrollContentsBy().
    updateGeometries();
    for (auto it = cells_.cbegin(); it != cells_.cend(); ++it) {
        // Cells beyond the new count are left alone here; layoutCells() retires them.
        if (it.key() < count)
            it.value()->configure(controller_.itemAt(it.key()));
    }
    layoutCells();
}

// Configures the cells in place, so the selection and the scroll position stay.
void HistoryCollectionView::refreshVisibleItems()
{
    for (auto it = cells_.cbegin(); it != cells_.cend(); ++it)
        it.value()->configure(controller_.itemAt(it.key()));
    showSelectionPlates();
}

// Indexes outside the grid are dropped. The argument must not be selection_ itself, which is
// emptied before the argument is read. Quick look is not told; callers acting for the user follow
// up with selectionChangedByUser().
void HistoryCollectionView::setSelection(const QSet<int>& selection)
{
    selection_.clear();
    for (int index : selection) {
        if (index >= 0 && index < layout_.count)
            selection_.insert(index);
    }
    showSelectionPlates();
}

void HistoryCollectionView::selectOnly(int index)
{
    setSelection({index});
    // A later shift-click extends the selection from here.
    anchor_ = index;
    selectionAtAnchor_ = {index};
}

void HistoryCollectionView::selectAll()
{
    QSet<int> all;
    for (int i = 0; i < layout_.count; ++i)
        all.insert(i);
    setSelection(all);
    selectionChangedByUser();
}

void HistoryCollectionView::deselectAll()
{
    setSelection({});
    anchor_.reset();
    selectionAtAnchor_.clear();
}

void HistoryCollectionView::selectionChangedByUser()
{
    controller_.followQuickLook();
}

void HistoryCollectionView::showSelectionPlates()
{
    for (auto it = cells_.cbegin(); it != cells_.cend(); ++it)
        it.value()->setShowsSelection(selection_.contains(it.key()));
}

// From content to viewport coordinates: an item at 500 with the bar at 480 lies at 20. Fractions
// are rounded outward, so the rectangle covers the whole frame.
QRect HistoryCollectionView::itemRect(int index) const
{
    const QRectF frame = layout_.frame(index).translated(0, -verticalScrollBar()->value());
    return frame.toAlignedRect();
}

// The way back from itemRect(), by adding the scroll position. Callers take a negative result as a
// point on no item.
int HistoryCollectionView::indexAt(QPoint viewportPoint) const
{
    return layout_.indexAt(QPointF(viewportPoint) + QPointF(0, verticalScrollBar()->value()));
}

// An item counts as visible when its centre is in sight, so one showing just a sliver does not.
// The hash has no order, hence the sort.
QList<int> HistoryCollectionView::visibleItems() const
{
    QList<int> visible;
    const QRect sight = viewport()->rect();
    for (auto it = cells_.cbegin(); it != cells_.cend(); ++it) {
        if (sight.contains(itemRect(it.key()).center()))
            visible.append(it.key());
    }
    std::sort(visible.begin(), visible.end());
    return visible;
}

void HistoryCollectionView::scrollIntoView(int index)
{
    if (index < 0 || index >= layout_.count)
        return;
    const QRect rect = itemRect(index);
    const QRect sight = viewport()->rect();
    if (sight.contains(rect))
        return;
    // The nearer edge: the view moves as little as it can.
    QScrollBar* bar = verticalScrollBar();
    // The rectangle is in viewport coordinates, so its overshoot is the distance to scroll: a top
    // at -30 lowers the bar by 30 plus the inset. The bar itself keeps the value within its range.
    if (rect.top() < sight.top())
        bar->setValue(bar->value() + rect.top() - int(HistoryLayout::inset));
    else
        bar->setValue(bar->value() + rect.bottom() - sight.bottom() + int(HistoryLayout::inset));
}

void HistoryCollectionView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGeometries();
    layoutCells();
}

void HistoryCollectionView::updateGeometries()
{
    // The width is set first, so that contentHeight() answers for the new viewport. Content 1000
    // high in a viewport of 600 gives a range of 0 to 400; content that fits gives 0 to 0, and the
    // bar hides.
    layout_.width = viewport()->width();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setRange(0, std::max(0, int(std::ceil(layout_.contentHeight())) - viewport()->height()));
}

void HistoryCollectionView::scrollContentsBy(int dx, int dy)
{
    // The cells on screen move with the pixels already drawn; only what scrolls in is painted.
    viewport()->scroll(dx, dy);
    layoutCells();
    updateHoverFromPointer();
}

void HistoryCollectionView::layoutCells()
{
    const int top = verticalScrollBar()->value();
    // An unchanged position, as after a resize, counts as downward.
    const bool downward = top >= lastScroll_;
    lastScroll_ = top;
    const HistoryLayout::Rows rows = layout_.rowsIn(top, top + viewport()->height());
    const int columns = layout_.columns();
    // With 4 columns, rows 2 to 4 and 18 captures, this gives 8 to 17, the last row being short.
    // No rows give 0 to -1, which retires every cell and fills none.
    const int first = rows.isEmpty() ? 0 : rows.first * columns;
    const int last = rows.isEmpty() ? -1 : std::min(layout_.count - 1, rows.last * columns + columns - 1);

    // Cells are retired before new ones are placed, so those that just left can serve at once.
    // erase() returns the next position, which keeps the loop valid.
    for (auto it = cells_.begin(); it != cells_.end();) {
        if (it.key() < first || it.key() > last) {
            it.value()->prepareForReuse();
            it.value()->hide();
            spareCells_.append(it.value());
            it = cells_.erase(it);
        } else {
            ++it;
        }
    }
    for (int index = first; index <= last; ++index) {
        HistoryCell* cell = cells_.value(index);
        if (!cell) {
            // A cell is created only when no spare is left, so there are never more of them than
            // the view has needed at one time.
            cell = spareCells_.isEmpty() ? new HistoryCell(controller_.thumbnails(), controller_.cellActions(), viewport())
                                         : spareCells_.takeLast();
            cells_.insert(index, cell);
            cell->configure(controller_.itemAt(index));
        }
        const int m = HistoryCell::kMargin;
        // The widget is larger than the item's frame by the margin, which leaves room for the
        // selection plate; boxRect() takes the margin off again. If the width changes, the cell
        // lays out its texts anew.
        cell->setGeometry(itemRect(index).adjusted(-m, -m, m, m));
        cell->setShowsSelection(selection_.contains(index));
        cell->show();
    }
    // Comes last, because it leaves out the indexes that have a cell by now.
    updatePrefetch(downward);
}

// Compares the items wanted ahead with those already requested and passes on only the difference.
// With 12 to 19 requested, cells now at 4 to 15 and rows 16 to 23 wanted, 20 to 23 enter and
// nothing is withdrawn, as 12 to 15 have cells.
void HistoryCollectionView::updatePrefetch(bool downward)
{
    const int top = verticalScrollBar()->value();
    const HistoryLayout::Rows visible = layout_.rowsIn(top, top + viewport()->height());
    const HistoryLayout::Rows wanted = layout_.prefetchRows(visible, downward);
    const int columns = layout_.columns();
    QHash<int, bool> ahead;
    if (!wanted.isEmpty()) {
        for (int index = wanted.first * columns; index < std::min(layout_.count, (wanted.last + 1) * columns); ++index) {
            if (!cells_.contains(index))
                ahead.insert(index, true);
        }
    }
    QList<CaptureItem> entering, leaving;
    for (auto it = ahead.cbegin(); it != ahead.cend(); ++it) {
        if (!prefetched_.contains(it.key()))
            entering.append(controller_.itemAt(it.key()));
    }
    // What scrolled into sight is asked for by its cell; what left unseen is withdrawn.
    for (auto it = prefetched_.cbegin(); it != prefetched_.cend(); ++it) {
        if (!ahead.contains(it.key()) && !cells_.contains(it.key()))
            leaving.append(controller_.itemAt(it.key()));
    }
    prefetched_ = ahead;
    controller_.prefetch(entering);
    controller_.cancelPrefetch(leaving);
}

void HistoryCollectionView::updateHoverFromPointer()
{
    // Scrolling moves cells under a pointer that stays put, and no pointer event tells them.
    const QPoint pointer = viewport()->mapFromGlobal(QCursor::pos());
    // A cell can reach beyond the viewport's edge, so a pointer outside must not count even when
    // it is within the cell's box.
    const bool inside = isVisible() && viewport()->rect().contains(pointer);
    for (HistoryCell* cell : std::as_const(cells_))
        cell->setHovering(inside && cell->boxRect().contains(cell->mapFrom(viewport(), pointer)));
}

void HistoryCollectionView::mousePressEvent(QMouseEvent* event)
{
    pressed(event, false);
}

void HistoryCollectionView::mouseDoubleClickEvent(QMouseEvent* event)
{
    pressed(event, true);
}

void HistoryCollectionView::pressed(QMouseEvent* event, bool doubleClick)
{
    setFocus(Qt::MouseFocusReason);
    // Other buttons take the focus but leave the selection alone; a right click is dealt with in
    // contextMenuEvent().
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    const int clicked = indexAt(point);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool toggle = modifiers & Qt::ControlModifier;
    // Each press starts afresh, so nothing left from an earlier gesture can affect this one.
    pendingSingleSelection_.reset();
    dragBegan_ = false;
    pressPoint_ = point;
    pressIndex_ = clicked;

    if (shift && !toggle && clicked >= 0 && anchor_) {
        // The range is added to the selection as it was at the anchor, not to the present one, so
        // a second shift-click replaces the first range. With the anchor at 3, a shift-click on 7
        // selects 3 to 7, and another on 5 then leaves 3 to 5. The anchor stays.
        QSet<int> range = selectionAtAnchor_;
        for (int i = std::min(*anchor_, clicked); i <= std::max(*anchor_, clicked); ++i)
            range.insert(i);
        setSelection(range);
        selectionChangedByUser();
        return;
    }
    if (!shift && !toggle && !doubleClick && clicked >= 0 && selection_.size() >= 2 && selection_.contains(clicked))
        pendingSingleSelection_ = clicked; // the whole selection stays for a drag
    if (clicked >= 0) {
        QSet<int> next = selection_;
        if (toggle) {
            // remove() returns false when the index was not selected, so the same click adds it.
            if (!next.remove(clicked))
                next.insert(clicked);
        } else if (shift) {
            // Reached when there is no anchor to extend from: the item is simply added.
            next.insert(clicked);
        } else if (!pendingSingleSelection_) {
            next = {clicked};
        }
        if (next != selection_) {
            setSelection(next);
            selectionChangedByUser();
        }
    } else {
        // With a modifier, the rubber band adds to what is selected; without one it starts from
        // nothing.
        bandBase_ = (shift || toggle) ? selection_ : QSet<int>();
        if (!(shift || toggle) && !selection_.isEmpty())
            setSelection({});
    }
    // A press on empty space leaves no anchor, so the next shift-click adds a single item.
    anchor_ = clicked >= 0 ? std::optional<int>(clicked) : std::nullopt;
    selectionAtAnchor_ = selection_;
    if (doubleClick && clicked >= 0)
        controller_.open(clicked);
}

void HistoryCollectionView::mouseMoveEvent(QMouseEvent* event)
{
    // pressPoint_ is empty after a release and once a drag has begun, so later moves do nothing.
    if (!pressPoint_ || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    if (pressIndex_ < 0) {
        // A rubber band selects every cell it touches.
        const QRect band = QRect(*pressPoint_, point).normalized();
        // Starting from the base each time lets go of the cells that a shrinking band no longer
        // touches.
        QSet<int> next = bandBase_;
        const int top = verticalScrollBar()->value();
        // Rows are looked up in content coordinates with the end excluded: a band from 10 to 59
        // with the bar at 200 asks for 210 to 260. Only the items of those rows are tested.
        const HistoryLayout::Rows rows = layout_.rowsIn(band.top() + top, band.bottom() + 1 + top);
        const int columns = layout_.columns();
        for (int i = rows.first * columns; !rows.isEmpty() && i < std::min(layout_.count, (rows.last + 1) * columns); ++i) {
            if (itemRect(i).intersects(band))
                next.insert(i);
        }
        if (next != selection_) {
            setSelection(next);
            selectionChangedByUser();
        }
        return;
    }
    // Small movements during a press still count as a click. The distance is the sum of both axes,
    // so 12 across and 3 down make 15.
    if ((point - *pressPoint_).manhattanLength() >= QApplication::startDragDistance() && !dragBegan_)
        dragOut();
}

void HistoryCollectionView::dragOut()
{
    dragBegan_ = true;
    pendingSingleSelection_.reset();
    QList<int> dragged(selection_.cbegin(), selection_.cend());
    // A toggling press may just have deselected the pressed item; then it is dragged alone.
    if (!selection_.contains(pressIndex_))
        dragged = {pressIndex_};
    // The set has no order; sorting hands the items over in grid order.
    std::sort(dragged.begin(), dragged.end());
    // Forgotten before the hand-over, so that later moves do not start a second drag.
    pressPoint_.reset();
    controller_.dragOut(dragged, this);
}

void HistoryCollectionView::mouseReleaseEvent(QMouseEvent* event)
{
    pressPoint_.reset();
    if (event->button() == Qt::LeftButton)
        finishPendingSelection();
}

// Carries out the narrowing that pressed() put off: a plain click on one of several selected items
// selects just that one, but only at the release and if no drag began.
void HistoryCollectionView::finishPendingSelection()
{
    if (!pendingSingleSelection_)
        return;
    const int index = *pendingSingleSelection_;
    pendingSingleSelection_.reset();
    if (dragBegan_)
        return;
    setSelection({index});
    // The anchor is already this index from the press; only the selection remembered with it was
    // still the larger one.
    selectionAtAnchor_ = {index};
    selectionChangedByUser();
}

void HistoryCollectionView::keyPressEvent(QKeyEvent* event)
{
    // Keys on the number pad carry a flag of their own, which should not count as a modifier.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // With nothing selected, Escape goes on to the base class.
    if (event->key() == Qt::Key_Escape && !selection_.isEmpty()) {
        deselectAll();
        return;
    }
    if (event->key() == Qt::Key_Space && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // A held key would toggle again at each repeat; the repeats are swallowed.
        if (!event->isAutoRepeat())
            controller_.toggleQuickLook();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void HistoryCollectionView::contextMenuEvent(QContextMenuEvent* event)
{
    const int clicked = indexAt(viewport()->mapFromGlobal(event->globalPos()));
    if (clicked < 0)
        return;
    // A right click inside the selection keeps all of it; one outside first selects the item under
    // the pointer.
    if (!selection_.contains(clicked)) {
        selectOnly(clicked);
        selectionChangedByUser();
    }
    if (QMenu* menu = controller_.menu(clicked)) {
        // popup() returns while the menu is still open, so the menu deletes itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The open menu keeps the pointer's moves from the cells; it may have left them meanwhile.
        connect(menu, &QMenu::aboutToHide, this, &HistoryCollectionView::updateHoverFromPointer);
        menu->popup(event->globalPos());
    }
}

// Configuring a cell ends in a repaint, and only then does the painter ask whether the window is
// active.
void HistoryCollectionView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    // The plates take the colours of a key or a background window.
    if (event->type() == QEvent::ActivationChange)
        refreshVisibleItems();
}

} // namespace kivano
