/*
 * Derives lists from the selected captures: their IDs, those on the stack and those closed. Each
 * call builds a new list in selection order and leaves the selection unchanged.
 */
#include "core/history/HistorySelection.h"

#include <algorithm>

namespace kivano {

QList<QUuid> HistorySelection::ids() const
{
    QList<QUuid> result;
    result.reserve(items.size());
    for (const CaptureItem& item : items)
        result.append(item.id);
    return result;
}

QList<CaptureItem> HistorySelection::onStack() const
{
    // Together with closed() this splits the selection in two: each capture lands in exactly one
    // of the lists, and either may be empty.
    QList<CaptureItem> result;
    std::copy_if(items.begin(), items.end(), std::back_inserter(result), [](const auto& item) { return item.isOnStack; });
    return result;
}

QList<CaptureItem> HistorySelection::closed() const
{
    QList<CaptureItem> result;
    std::copy_if(items.begin(), items.end(), std::back_inserter(result), [](const auto& item) { return !item.isOnStack; });
    return result;
}

} // namespace kivano
