#include "app/store/CaptureIntake.h"

#include "app/store/CaptureStore.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/log/Log.h"

#include <QMetaObject>

namespace kivano {

// Opened images are copies of files the user still has: they show at once, and a crash before
// they reach the disk loses nothing. Until their sync is done the index leaves their records
// out, so it never names a file a crash could take away.
struct CaptureIntake::ImportSync {
    QList<QUuid> ids;
    QStringList files;
    bool synced = false;
    QString failure;
};

CaptureIntake::~CaptureIntake() = default;

QList<CaptureItem> CaptureIntake::indexedItems() const
{
    const QList<CaptureItem>& items = store_.items();
    if (unsynced_.isEmpty())
        return items;
    QList<CaptureItem> indexed;
    std::copy_if(items.begin(), items.end(), std::back_inserter(indexed),
                 [this](const CaptureItem& item) { return !unsynced_.contains(item.id); });
    return indexed;
}

void CaptureIntake::syncImports(const QList<CaptureItem>& records)
{
    auto sync = std::make_shared<ImportSync>();
    for (const CaptureItem& record : records) {
        sync->ids.append(record.id);
        sync->files.append(files_.fileURL(record));
        unsynced_.insert(record.id);
    }
    pendingSyncs_.append(sync);
    // The copies first, then the folder that holds their names.
    importQueue().async([this, sync, ops = environment_.fileOps, folder = files_.capturesDirectory()] {
        const auto synced = ops.syncFiles(sync->files, {folder});
        sync->synced = synced.has_value();
        if (!synced)
            sync->failure = QStringLiteral("cannot sync the copies: ") + synced.error().text();
        QMetaObject::invokeMethod(&store_, [this, sync] { finishSync(sync); }, Qt::QueuedConnection);
    });
}

SerialQueue& CaptureIntake::importQueue()
{
    if (!syncQueue_)
        syncQueue_ = std::make_unique<SerialQueue>(QStringLiteral("kivano.importsync"));
    return *syncQueue_;
}

void CaptureIntake::waitForSyncs()
{
    if (pendingSyncs_.isEmpty() && pendingPastes_.isEmpty())
        return;
    syncQueue_->sync([] {});
    // Copies: what finishing posts may wait again and settle the rest first.
    const QList<std::shared_ptr<ImportSync>> done = pendingSyncs_;
    for (const auto& sync : done)
        finishSync(sync);
    const QList<std::shared_ptr<PastedImage>> pasted = pendingPastes_;
    for (const auto& paste : pasted)
        finishPaste(paste);
}

void CaptureIntake::finishSync(const std::shared_ptr<ImportSync>& sync)
{
    // A wait may have settled it before its completion arrived.
    if (!pendingSyncs_.removeOne(sync))
        return;
    for (const QUuid& id : sync->ids)
        unsynced_.remove(id);
    if (sync->synced)
        store_.save();
    else
        dropImports(*sync);
}

void CaptureIntake::dropImports(const ImportSync& sync)
{
    qCCritical(Log::capture).noquote() << "importing an image failed:" << sync.failure;
    store_.withdraw(QSet<QUuid>(sync.ids.begin(), sync.ids.end()));
    if (environment_.importFailed)
        environment_.importFailed(int(sync.ids.size()));
}

} // namespace kivano
