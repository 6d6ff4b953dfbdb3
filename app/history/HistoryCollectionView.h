#pragma once

#include "core/history/HistoryLayout.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <optional>

namespace kivano {

class HistoryCell;
class HistoryGridController;

// The history grid on screen: cells placed by arithmetic, only the visible ones made (and reused
// as the grid scrolls), selection with an anchor for Shift ranges, a press on a member of a
// multiple selection that narrows it only when the button goes up without a drag, rubber bands,
// Escape, Space and the context menu. The controller supplies the records and acts on them.
class HistoryCollectionView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit HistoryCollectionView(HistoryGridController& controller, QWidget* parent = nullptr);

    // Shows `count` records afresh; forgets the anchor and any pending single selection.
    void reloadData(int count);
    // Every visible cell shows its record again, with its selection plate.
    void refreshVisibleItems();
    const QSet<int>& selection() const { return selection_; }
    // Sets the selection directly, telling no one.
    void setSelection(const QSet<int>& selection);
    // One item as the whole selection and the anchor.
    void selectOnly(int index);
    void selectAll();
    // Nothing selected and no anchor: when the window closes.
    void deselectAll();
    void scrollIntoView(int index);

    const HistoryLayout& layout() const { return layout_; }
    // Items whose cell has its centre in sight, in order.
    QList<int> visibleItems() const;
    // The cell showing an item, or null when it is out of sight.
    HistoryCell* cell(int index) const { return cells_.value(index); }
    // Where an item's cell lies in the viewport's coordinates.
    QRect itemRect(int index) const;
    std::optional<int> anchor() const { return anchor_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int indexAt(QPoint viewportPoint) const;
    void pressed(QMouseEvent* event, bool doubleClick);
    void finishPendingSelection();
    void selectionChangedByUser();
    void updateGeometries();
    void layoutCells();
    void updateHoverFromPointer();
    void updatePrefetch(bool downward);
    void showSelectionPlates();
    void dragOut();

    HistoryGridController& controller_;
    HistoryLayout layout_;
    QHash<int, HistoryCell*> cells_;
    QList<HistoryCell*> spareCells_;
    QSet<int> selection_;
    std::optional<int> anchor_;
    QSet<int> selectionAtAnchor_;
    std::optional<int> pendingSingleSelection_;
    bool dragBegan_ = false;
    // The press the button is still down on: where, on which item (-1: none), and the selection
    // a rubber band adds to.
    std::optional<QPoint> pressPoint_;
    int pressIndex_ = -1;
    QSet<int> bandBase_;
    QHash<int, bool> prefetched_;
    int lastScroll_ = 0;
};

} // namespace kivano
