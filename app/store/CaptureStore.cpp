/*
 * Keeps the list of records in memory and ties the index file, the intake and the notifications to
 * it. append() changes the list, saves, then posts, so observers hear of a change after the index
 * write was tried. save() asks the intake which records may be named, and the intake calls back
 * into the store when a background sync ends.
 */
#include "app/store/CaptureStore.h"

#include "app/services/Toast.h"
#include "platform/bundle/Bundle.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/process/PerApplication.h"

#include <QCoreApplication>

namespace kivano {

CaptureStore::CaptureStore(const QString& rootDirectory) : CaptureStore(rootDirectory, Environment())
{
}

// Members are initialised in the order the class declares them: environment_ must have its
// messages before intake_ copies the callbacks, and files_ and index_ precede the intake that
// keeps references to them.
CaptureStore::CaptureStore(const QString& rootDirectory, Environment environment)
    : environment_(withMessages(std::move(environment))), files_(rootDirectory),
      index_(files_, environment_.now, environment_.indexSaveFailed),
      intake_(std::make_unique<CaptureIntake>(
          *this, files_, index_,
          CaptureIntake::Environment{environment_.now, environment_.makeId, environment_.indexFileOps,
                                     environment_.importFailed}))
{
    files_.createFolders();
    items_ = index_.load();
    index_.bringBackUnreadable(items_, trash());
}

CaptureStore::~CaptureStore()
{
    // Done in the body, while the members are still alive: settling an import calls save() or
    // withdraw(), and queued jobs hold raw pointers to the intake and this store.
    intake_->waitForSyncs();
}

// The toasts that tell the user of a failed save or import, where the caller gave none.
CaptureStore::Environment CaptureStore::withMessages(Environment environment)
{
    if (!environment.indexSaveFailed)
        environment.indexSaveFailed = [] {
            Toast::show(QCoreApplication::translate("CaptureStore", "캡처 목록을 저장하지 못했습니다"),
                        QStringLiteral("exclamationmark.triangle.fill"), 3.0);
        };
    if (!environment.importFailed)
        environment.importFailed = [](int count) {
            const auto text = [](const char* source) { return QCoreApplication::translate("CaptureStore", source); };
            Toast::show(count == 1 ? text("이미지를 열지 못했습니다") : text("이미지 %1장을 열지 못했습니다").arg(count),
                        QStringLiteral("exclamationmark.triangle.fill"), 3.0);
        };
    return environment;
}

CaptureStore& CaptureStore::shared()
{
    return PerApplication::object<CaptureStore>(
        [] { return new CaptureStore(CaptureFiles::rootDirectory(Bundle::identifier())); });
}

std::optional<CaptureItem> CaptureStore::item(const QUuid& id) const
{
    for (const CaptureItem& candidate : items_) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

void CaptureStore::append(const CaptureItem& item)
{
    append(QList<CaptureItem>{item});
}

void CaptureStore::append(const QList<CaptureItem>& items)
{
    items_.append(items);
    save();
    postStoreDidChange();
}

void CaptureStore::appendWithoutSaving(const QList<CaptureItem>& items)
{
    items_.append(items);
    for (qsizetype i = 0; i < items.size(); ++i)
        postStoreDidChange();
}

// Calls no save() itself: indexedItems() left these records out while their sync was pending.
// finishSync() has already released their ids, so a save before the removal would name them.
void CaptureStore::withdraw(const QSet<QUuid>& ids)
{
    removeRecords([&](const CaptureItem& item) { return ids.contains(item.id); });
    postStoreDidChange();
}

bool CaptureStore::save()
{
    // With five records and two still syncing, three go to the index; finishSync() saves again
    // once those two are synced.
    return index_.save(intake_->indexedItems());
}

bool CaptureStore::saveIfPending()
{
    // Without a failed save this answers true and writes nothing.
    return !index_.saveFailing() || save();
}

NotificationCenter& CaptureStore::notifications() const
{
    return environment_.notifications ? *environment_.notifications : NotificationCenter::defaultCenter();
}

void CaptureStore::postStoreDidChange()
{
    notifications().post(Notifications::storeDidChange, this);
}

} // namespace kivano
