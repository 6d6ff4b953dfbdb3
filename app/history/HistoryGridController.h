#pragma once

#include "app/history/HistoryCell.h"
#include "app/stack/QuickLookSource.h"
#include "core/store/CaptureItem.h"
#include "core/history/HistorySelection.h"
#include "core/stack/QuickLookBrowse.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QMimeData;
class QWidget;

namespace kivano {

class CaptureStore;
class HistoryCollectionView;
class HistoryThumbnails;
class ItemActions;
class QuickLookController;

// The history grid's records and what is done with them: applying a new list while keeping the
// selection, the preview browsing the grid, the menus of one capture and of several, the Trash
// with its question, and dragging captures out. GUI thread only.
class HistoryGridController : public QObject, public QuickLookSource {
    Q_OBJECT
public:
    struct Environment {
        CaptureStore* store = nullptr;
        ItemActions* actions = nullptr;
        HistoryThumbnails* thumbnails = nullptr;
        QuickLookController* quickLook = nullptr; // no preview when null
        std::function<QString()> exportFolder;
        // Runs a drag out of the program and takes the data over; the system's drag when null.
        std::function<void(QMimeData* data, QWidget* source)> startDrag;
    };

    explicit HistoryGridController(Environment environment, QWidget* parent = nullptr);
    ~HistoryGridController() override;

    HistoryCollectionView* view() const { return view_; }
    // Applies a new list; nothing happens when every record is the same as shown.
    void show(const QList<CaptureItem>& items);
    const QList<CaptureItem>& items() const { return items_; }
    CaptureItem itemAt(int index) const { return items_.value(index); }
    // The selected records in grid order.
    QList<CaptureItem> selectedItems() const;

    // The preview on the whole list from one record.
    void open(int index);
    void quickLook(const QUuid& id);
    void present(const std::optional<QuickLookBrowse>& browse, bool keepingFocus);
    std::optional<QuickLookBrowse> browseForSelection() const;
    // After the selection changed: the preview, when it shows this grid, shows the selection.
    void followQuickLook();
    // Space: closes the preview of this grid, or opens it on the selection.
    void toggleQuickLook();

    // The context menu for a right click on an item; null for none. The caller owns it.
    QMenu* menu(int index);
    // Starts a drag of the items out of the program; returns when it ended.
    void dragOut(const QList<int>& indices, QWidget* source);
    std::unique_ptr<QMimeData> dragData(const QList<int>& indices);

    void prefetch(const QList<CaptureItem>& items);
    void cancelPrefetch(const QList<CaptureItem>& items);
    HistoryThumbnails& thumbnails() const { return *env_.thumbnails; }
    const HistoryCellActions& cellActions() const { return cellActions_; }
    // The question asked before several captures go to the Trash, while it is open.
    QMessageBox* trashQuestion() const { return trashQuestion_; }

    QWidget* sourceWindow() const override;
    std::optional<QRect> quickLookFrame(const QUuid& id) override;
    void quickLookDidClose(const std::optional<QUuid>& lastShown) override;

private:
    QMenu* menuFor(const CaptureItem& item);
    QMenu* batchMenu(const HistorySelection& selection);
    void moveToTrash(const HistorySelection& selection);
    int indexOf(const QUuid& id) const;
    QList<QUuid> ids() const;
    QString exportFolderName() const;

    Environment env_;
    HistoryCellActions cellActions_;
    HistoryCollectionView* view_;
    QList<CaptureItem> items_;
    bool quickLookShowsSelectionOnly_ = false;
    QPointer<QMessageBox> trashQuestion_;
};

} // namespace kivano
