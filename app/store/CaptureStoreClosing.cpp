/*
 * Takes captures off the stack, puts them back on it, and deletes their records and files. Closing
 * keeps the record and appends its id to closedOrder_, which restoreLastClosed() reads from the
 * end to undo the latest close. Pruning and deleting drop the record from items_ together with its
 * files and its cached thumbnail. Closing, restoring, pruning and deleting end with save() and
 * then postStoreDidChange(), while closeWithoutSaving() and removeRecords() leave both to their
 * caller.
 */
#include "app/store/CaptureStore.h"

#include "platform/files/SafeRemove.h"
#include "platform/workspace/Trash.h"

#include <QFile>
#include <QSet>
#include <algorithm>

namespace kivano {

namespace {

constexpr double kSecondsPerDay = 86400;

// A record off the stack may carry no closing time; its creation time then stands in, so it can
// still be ordered and pruned.
Date closedKey(const CaptureItem& item)
{
    return item.closedAt.value_or(item.createdAt);
}

} // namespace

QList<CaptureItem> CaptureStore::stackItems() const
{
    QList<CaptureItem> stack;
    std::copy_if(items_.begin(), items_.end(), std::back_inserter(stack),
                 [](const CaptureItem& item) { return item.isOnStack; });
    std::stable_sort(stack.begin(), stack.end(), CaptureItem::stackOrder);
    return stack;
}

// The id must name a record in items_, as the search result is used unchecked; close() looks the
// id up first.
void CaptureStore::closeWithoutSaving(const QUuid& id, const Date& at)
{
    auto found = std::find_if(items_.begin(), items_.end(), [&](const CaptureItem& item) { return item.id == id; });
    found->isOnStack = false;
    found->closedAt = at;
    // Removing the id before appending it keeps it in the list once, at the place of its latest
    // close.
    closedOrder_.removeAll(id);
    closedOrder_.append(id);
}

void CaptureStore::close(const QUuid& id)
{
    close(QList<QUuid>{id});
}

void CaptureStore::close(const QList<QUuid>& ids)
{
    const Date at = Date::fromDateTime(now());
    bool changed = false;
    for (const QUuid& id : ids) {
        const auto record = item(id);
        // An id listed twice is skipped the second time, because the first pass has already taken
        // its record off the stack.
        if (!record || !record->isOnStack)
            continue;
        closeWithoutSaving(id, at);
        changed = true;
    }
    if (!changed)
        return;
    save();
    postStoreDidChange();
}

void CaptureStore::closeAll()
{
    QList<QUuid> ids;
    for (const CaptureItem& item : stackItems())
        ids.append(item.id);
    close(ids);
}

void CaptureStore::restore(const QUuid& id)
{
    auto found = std::find_if(items_.begin(), items_.end(), [&](const CaptureItem& item) { return item.id == id; });
    if (found == items_.end())
        return;
    found->isOnStack = true;
    found->stackedAt = Date::fromDateTime(now());
    found->closedAt.reset();
    closedOrder_.removeAll(id);
    save();
    postStoreDidChange();
}

void CaptureStore::restore(const QList<QUuid>& ids)
{
    const Date at = Date::fromDateTime(now());
    const QSet<QUuid> set(ids.begin(), ids.end());
    const QList<CaptureItem> restored = CaptureItem::restoring(items_, set, at);
    // Comparing the whole list first means that a restore which changes no record neither writes
    // the index nor posts a change.
    if (restored == items_)
        return;
    items_ = restored;
    closedOrder_.removeIf([&](const QUuid& id) { return set.contains(id); });
    save();
    postStoreDidChange();
}

bool CaptureStore::restoreLastClosed()
{
    // Ids are taken off until one still names a closed record. prune() removes records without
    // touching closedOrder_, so an id here may no longer have one.
    while (!closedOrder_.isEmpty()) {
        const QUuid id = closedOrder_.takeLast();
        const auto record = item(id);
        if (record && !record->isOnStack) {
            restore(id);
            return true;
        }
    }
    // With no usable id left, the record with the latest closing time is chosen; on a tie the
    // strict comparison keeps the earlier one in items_.
    const CaptureItem* latest = nullptr;
    for (const CaptureItem& item : items_) {
        if (!item.isOnStack && (!latest || closedKey(item) > closedKey(*latest)))
            latest = &item;
    }
    if (!latest)
        return false;
    restore(latest->id);
    return true;
}

void CaptureStore::prune(int olderThanDays)
{
    // For 30 days the cutoff lies 30 * 86400 = 2592000 seconds before now. A record closed exactly
    // then stays, and one on the stack stays whatever its age.
    const Date cutoff = Date::fromDateTime(now()).addingSeconds(-double(olderThanDays) * kSecondsPerDay);
    const auto expired = [&](const CaptureItem& item) { return !item.isOnStack && closedKey(item) < cutoff; };
    if (std::none_of(items_.begin(), items_.end(), expired))
        return;
    removeRecords(expired);
    save();
    postStoreDidChange();
}

void CaptureStore::deleteItems(const QList<QUuid>& ids)
{
    // A copy still being synced is not moved away under its sync.
    intake_->waitForSyncs();
    const QSet<QUuid> set(ids.begin(), ids.end());
    const auto listed = [&](const CaptureItem& item) { return set.contains(item.id); };
    if (std::none_of(items_.begin(), items_.end(), listed))
        return;
    for (const CaptureItem& item : items_) {
        if (!listed(item))
            continue;
        trash().moveToTrash(files_.fileURL(item));
        // This must come before removeSidecars(), which deletes the original movie outright
        // instead of moving it to the trash.
        trash().moveToTrash(files_.originalMovie(item.id));
        removeSidecars(item);
        dropThumbnail(item.id);
    }
    closedOrder_.removeIf([&](const QUuid& id) { return set.contains(id); });
    items_.removeIf(listed);
    save();
    postStoreDidChange();
}

void CaptureStore::removeRecords(const std::function<bool(const CaptureItem&)>& matching)
{
    for (const CaptureItem& item : items_) {
        if (!matching(item))
            continue;
        QFile::remove(files_.fileURL(item));
        removeSidecars(item);
        dropThumbnail(item.id);
    }
    // The records go last, since the file paths in the loop above are worked out from them.
    items_.removeIf(matching);
}

void CaptureStore::removeSidecars(const CaptureItem& item)
{
    QFile::remove(files_.originalImage(item.id));
    QFile::remove(files_.originalMovie(item.id));
    QFile::remove(files_.editDocument(item.id));
    QFile::remove(files_.poster(item.id));
}

Trash& CaptureStore::trash() const
{
    return environment_.trash ? *environment_.trash : Trash::system();
}

} // namespace kivano
