/*
 * Holds the grid's records and turns what the view reports as indices into ids, which the store,
 * the item actions and the preview work with. The view keeps the selection as indices into items_,
 * so each index is checked against the list before it is used. Preview requests all go through
 * present(), which picks the records to show and notes whether they are just the selection.
 * quickLookDidClose() later reads that note to decide whether the grid's selection moves to the
 * last record shown.
 */
#include "app/history/HistoryGridController.h"

#include "app/history/HistoryCollectionView.h"
#include "app/history/HistoryThumbnails.h"
#include "app/stack/ItemActions.h"
#include "app/stack/QuickLookController.h"
#include "app/store/CaptureStore.h"
#include "platform/pasteboard/DragSource.h"

#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <algorithm>

namespace kivano {

HistoryGridController::HistoryGridController(Environment environment, QWidget* parent)
    : QObject(parent), env_(std::move(environment))
{
    // The store and the actions are captured as plain pointers, so both have to outlive every cell
    // holding these closures. Only the preview needs this controller, and it goes through a
    // guarded pointer that turns null when the controller is deleted.
    QPointer<HistoryGridController> self(this);
    ItemActions* actions = env_.actions;
    CaptureStore* store = env_.store;
    cellActions_.restore = [store](const QUuid& id) { store->restore(id); };
    cellActions_.copy = [actions](const QUuid& id) { actions->copy(id, false); };
    cellActions_.edit = [actions](const QUuid& id) { actions->edit(id); };
    cellActions_.pin = [actions](const QUuid& id) { actions->pin(id); };
    cellActions_.quickLook = [self](const QUuid& id) {
        if (self)
            self->quickLook(id);
    };
    cellActions_.trash = [store](const QUuid& id) { store->deleteItems({id}); };
    // Made last because the view receives this object, whose environment and cell actions are
    // filled in by now.
    view_ = new HistoryCollectionView(*this, parent);
}

HistoryGridController::~HistoryGridController() = default;

void HistoryGridController::show(const QList<CaptureItem>& items)
{
    if (items == items_)
        return;
    // The ids are collected while items_ still holds the old list, because selectedItems() reads
    // the selected indices through it. With A selected at index 0 and a new list N, A, the
    // selection ends up at index 1; a record missing from the new list drops out of it.
    QSet<QUuid> selected;
    for (const CaptureItem& item : selectedItems())
        selected.insert(item.id);
    items_ = items;
    view_->reloadData(int(items_.size()));
    QSet<int> keep;
    for (int i = 0; i < items_.size(); ++i) {
        if (selected.contains(items_[i].id))
            keep.insert(i);
    }
    // Comes after reloadData(), since these indices count in the new list.
    view_->setSelection(keep);
}

QList<CaptureItem> HistoryGridController::selectedItems() const
{
    // A QSet has no order, so the indices are sorted to give the records in grid order.
    QList<int> indices(view_->selection().cbegin(), view_->selection().cend());
    std::sort(indices.begin(), indices.end());
    QList<CaptureItem> selected;
    for (int index : indices) {
        if (index >= 0 && index < items_.size())
            selected.append(items_[index]);
    }
    return selected;
}

QList<QUuid> HistoryGridController::ids() const
{
    QList<QUuid> result;
    result.reserve(items_.size());
    for (const CaptureItem& item : items_)
        result.append(item.id);
    return result;
}

int HistoryGridController::indexOf(const QUuid& id) const
{
    const auto found = std::find_if(items_.begin(), items_.end(), [&](const CaptureItem& item) { return item.id == id; });
    return found == items_.end() ? -1 : int(found - items_.begin());
}

void HistoryGridController::open(int index)
{
    if (index >= 0 && index < items_.size())
        quickLook(items_[index].id);
}

void HistoryGridController::quickLook(const QUuid& id)
{
    present(QuickLookBrowse::item(id, ids()), false);
}

std::optional<QuickLookBrowse> HistoryGridController::browseForSelection() const
{
    const QList<int> visible = view_->visibleItems();
    std::optional<QUuid> firstVisible;
    if (!visible.isEmpty() && visible.first() < items_.size())
        firstVisible = items_[visible.first()].id;
    QSet<QUuid> selected;
    for (const CaptureItem& item : selectedItems())
        selected.insert(item.id);
    return QuickLookBrowse::selection(selected, ids(), firstVisible);
}

void HistoryGridController::present(const std::optional<QuickLookBrowse>& browse, bool keepingFocus)
{
    if (!browse || !env_.quickLook)
        return;
    // The records are gathered by walking items_, so they come in grid order and ids no longer in
    // the list are left out. startIndex is passed on unchanged, so browse->ids must follow the
    // same order for it to point at the intended record.
    const QSet<QUuid> wanted(browse->ids.cbegin(), browse->ids.cend());
    QList<CaptureItem> shown;
    for (const CaptureItem& item : items_) {
        if (wanted.contains(item.id))
            shown.append(item);
    }
    quickLookShowsSelectionOnly_ = browse->isSelectionOnly;
    if (keepingFocus)
        env_.quickLook->update(shown, browse->startIndex, this);
    else
        env_.quickLook->show(shown, browse->startIndex, this);
}

void HistoryGridController::followQuickLook()
{
    // An emptied selection leaves the preview on what it was showing.
    if (env_.quickLook && env_.quickLook->isShowing(this) && !view_->selection().isEmpty())
        present(browseForSelection(), true);
}

void HistoryGridController::toggleQuickLook()
{
    if (!env_.quickLook)
        return;
    if (env_.quickLook->isShowing(this))
        env_.quickLook->close();
    else
        present(browseForSelection(), false);
}

QWidget* HistoryGridController::sourceWindow() const
{
    return view_->window();
}

std::optional<QRect> HistoryGridController::quickLookFrame(const QUuid& id)
{
    if (!view_->window()->isVisible())
        return std::nullopt;
    const int index = indexOf(id);
    if (index < 0)
        return std::nullopt;
    // Scrolling has to come first: itemRect() gives viewport coordinates, which change with the
    // scroll position.
    view_->scrollIntoView(index);
    const QRect rect = view_->itemRect(index);
    // The frame covers only the top kBoxHeight of the cell, not its whole height.
    const QRect box(rect.topLeft(), QSize(rect.width(), HistoryCell::kBoxHeight));
    return QRect(view_->viewport()->mapToGlobal(box.topLeft()), box.size());
}

void HistoryGridController::quickLookDidClose(const std::optional<QUuid>& lastShown)
{
    const int index = lastShown ? indexOf(*lastShown) : -1;
    if (index >= 0 && view_->window()->isVisible()) {
        // After browsing the whole list the last record shown becomes the selection. After a
        // preview of the selection alone, that selection stays as it was.
        if (!quickLookShowsSelectionOnly_)
            view_->selectOnly(index);
        view_->scrollIntoView(index);
    }
    quickLookShowsSelectionOnly_ = false;
}

std::unique_ptr<QMimeData> HistoryGridController::dragData(const QList<int>& indices)
{
    QList<CaptureItem> dragged;
    for (int index : indices) {
        if (index >= 0 && index < items_.size())
            dragged.append(items_[index]);
    }
    if (dragged.isEmpty())
        return nullptr;
    if (dragged.size() == 1)
        return env_.actions->draggingWriter(dragged.first());
    // Several captures travel as plain files, text and links included.
    QList<QUrl> urls;
    for (const CaptureItem& item : dragged)
        urls.append(QUrl::fromLocalFile(env_.store->files().fileURL(item)));
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

void HistoryGridController::dragOut(const QList<int>& indices, QWidget* source)
{
    auto data = dragData(indices);
    if (!data)
        return;
    if (env_.startDrag) {
        // release() hands the data over, as startDrag takes ownership of it.
        env_.startDrag(data.release(), source);
        return;
    }
    QPixmap image;
    // indices cannot be empty here, because dragData() would have returned null. The cell is null
    // when the item is out of sight, and the drag then goes without a picture.
    if (HistoryCell* cell = view_->cell(indices.first()); cell && cell->showsPicture())
        image = QPixmap::fromImage(cell->picture().scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The pointer holds the picture by its middle: a 400 by 200 picture is scaled to 96 by 48 and
    // held at 48, 24.
    DragSource::exec(source, data.release(), image, QPoint(image.width() / 2, image.height() / 2));
}

void HistoryGridController::prefetch(const QList<CaptureItem>& items)
{
    if (!items.isEmpty())
        env_.thumbnails->prefetch(items);
}

void HistoryGridController::cancelPrefetch(const QList<CaptureItem>& items)
{
    if (!items.isEmpty())
        env_.thumbnails->cancelPrefetch(items);
}

} // namespace kivano
