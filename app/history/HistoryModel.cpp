/*
 * Keeps a reversed copy of the store's records and emits changed() after each reload and each real
 * change of filter; the filter is applied only when filtered() is called.
 */
#include "app/history/HistoryModel.h"

#include "app/store/CaptureStore.h"
#include "platform/notifications/NotificationCenter.h"

#include <algorithm>

namespace kivano {

HistoryModel::HistoryModel(CaptureStore& store, NotificationCenter& notifications, QObject* parent)
    : QObject(parent), store_(store)
{
    // Nobody can be connected yet, so this first changed() goes unheard and a new listener has to
    // read the list itself.
    reload();
    notifications.observe(Notifications::storeDidChange, this, [this](const Notification&) { reload(); });
}

void HistoryModel::reload()
{
    items_ = store_.items();
    std::reverse(items_.begin(), items_.end());
    emit changed();
}

void HistoryModel::setFilter(HistoryFilter filter)
{
    if (filter == filter_)
        return;
    filter_ = filter;
    emit changed();
}

} // namespace kivano
