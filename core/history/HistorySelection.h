#pragma once

#include "core/store/CaptureItem.h"

#include <QList>
#include <QUuid>

namespace kivano {

// The captures selected in the history grid, in grid order: what the batch menu offers and
// whether moving them to the Trash asks first.
struct HistorySelection {
    QList<CaptureItem> items;

    HistorySelection() = default;
    explicit HistorySelection(QList<CaptureItem> selected) : items(std::move(selected)) {}

    QList<QUuid> ids() const;
    QList<CaptureItem> onStack() const;
    QList<CaptureItem> closed() const;
    // More than one capture goes to the Trash only after the user agrees.
    bool needsTrashConfirmation() const { return items.size() > 1; }

    friend bool operator==(const HistorySelection&, const HistorySelection&) = default;
};

} // namespace kivano
