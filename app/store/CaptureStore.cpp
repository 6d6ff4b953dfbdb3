#include "app/store/CaptureStore.h"

#include "app/services/Toast.h"
#include "platform/bundle/Bundle.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/files/FileSystem.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"
#include "core/store/DesktopChannel.h"
#include "platform/process/PerApplication.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>


namespace kivano {

namespace {

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The index's bytes, read again after a failure that may pass (an I/O error, no descriptor
// free) for about a second; none (errno set) when every read failed or nothing is there.
Expected<QByteArray, SystemError> readIndexFile(const QString& path, qint64 maxBytes)
{
    static constexpr int kRetryPausesMs[] = {50, 100, 200, 250, 400};
    for (const int pauseMs : kRetryPausesMs) {
        errno = 0;
        if (auto bytes = RegularFile::read(path, maxBytes); bytes || errno == ENOENT)
            return bytes;
        qCWarning(Log::app).noquote() << "store: cannot read the index, trying again -" << errorText(errno);
        QThread::msleep(pauseMs);
    }
    return RegularFile::read(path, maxBytes);
}

} // namespace

QString uniqueURL(const QString& folder, const QString& baseName, const QString& ext)
{
    return uniqueURL(folder, baseName, ext, {});
}

QString uniqueURL(const QString& folder, const QString& baseName, const QString& ext, const QSet<QString>& taken)
{
    const QString suffix = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    QString candidate = folder + QLatin1Char('/') + baseName + suffix;
    for (int counter = 2;
         taken.contains(candidate) || QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++counter)
        candidate = folder + QLatin1Char('/') + baseName + QStringLiteral(" (%1)").arg(counter) + suffix;
    return candidate;
}

Expected<QString, SystemError> reserveUniqueURL(const QString& folder, const QString& baseName, const QString& ext)
{
    // Another writer may take the name between the look and the create: look again.
    for (int attempt = 1;; ++attempt) {
        const QString path = uniqueURL(folder, baseName, ext);
        const auto created = FileSystem::createExclusive(path);
        if (created)
            return path;
        if (created.error() != std::errc::file_exists || attempt == 100)
            return unexpected(created.error());
    }
}

QString moveToUniqueURL(const QString& file, const QString& folder, const QString& baseName, const QString& ext)
{
    for (;;) {
        const QString target = uniqueURL(folder, baseName, ext);
        const auto moved = SafeFile::moveNoReplace(file, target);
        if (moved)
            return target;
        if (moved.error() != std::errc::file_exists)
            return {};
    }
}

CaptureStore::CaptureStore(const QString& rootDirectory) : CaptureStore(rootDirectory, Environment())
{
}

CaptureStore::CaptureStore(const QString& rootDirectory, Environment environment)
    : root_(rootDirectory), environment_(std::move(environment))
{
    if (!environment_.indexSaveFailed)
        environment_.indexSaveFailed = [] {
            Toast::show(QCoreApplication::translate("CaptureStore", "캡처 목록을 저장하지 못했습니다"),
                        QStringLiteral("exclamationmark.triangle.fill"), 3.0);
        };
    if (!environment_.importFailed)
        environment_.importFailed = [](int count) {
            const auto text = [](const char* source) { return QCoreApplication::translate("CaptureStore", source); };
            Toast::show(count == 1 ? text("이미지를 열지 못했습니다") : text("이미지 %1장을 열지 못했습니다").arg(count),
                        QStringLiteral("exclamationmark.triangle.fill"), 3.0);
        };
    createFolders();
    loadIndex();
    bringBackUnreadableIndexes();
}

CaptureStore& CaptureStore::shared()
{
    return PerApplication::object<CaptureStore>([] { return new CaptureStore(rootDirectory(Bundle::identifier())); });
}

QString CaptureStore::fileDateText(const QDateTime& dateTime)
{
    return QStringLiteral("Kivano ")
        + QLocale::c().toString(dateTime.toLocalTime(), QStringLiteral("yyyy-MM-dd 'at' HH.mm.ss"));
}

std::optional<CaptureItem> CaptureStore::item(const QUuid& id) const
{
    for (const CaptureItem& candidate : items_) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

void CaptureStore::createFolders()
{
    for (const QString& folder : {capturesDirectory(), originalsDirectory(), annotationsDirectory(), postersDirectory()}) {
        if (!SafeFile::makePrivateFolder(folder))
            qCWarning(Log::app) << "store: cannot create folder" << QFileInfo(folder).fileName();
    }
}

void CaptureStore::loadIndex()
{
    const auto bytes = readIndexFile(indexURL(), kIndexMaxBytes);
    if (!bytes && errno == ENOENT)
        return;
    if (!bytes) {
        // Never taken for a missing index: the first save would then replace every capture. Set
        // aside apart from damaged ones, it is read again at a later launch.
        indexUnreadable_ = true;
        qCWarning(Log::app).noquote() << "store: cannot read the index, starting empty -" << errorText(errno);
        return;
    }
    if (bytes->size() > kIndexMaxBytes) {
        indexDamaged_ = true;
        qCWarning(Log::app) << "store: the index is too large, starting empty";
        return;
    }
    // The folder is listed on another core while this one decodes the index.
    std::future<CapturesListing> listing =
        std::async(std::launch::async | std::launch::deferred, &CaptureStore::listCaptures, capturesDirectory());
    const auto decoded = CaptureIndex::decode(*bytes);
    if (!decoded) {
        indexDamaged_ = true;
        qCWarning(Log::app) << "store: index is not a list of records, starting empty";
        return;
    }
    CapturesListing listed = listing.get();
    int unreadable = 0;
    QList<CaptureItem> loaded = readRecords(*decoded, listed.present, unreadable);
    capturesListedAtLoad_ = std::move(listed.names);
    indexDamaged_ = unreadable > 0;
    sortByCreation(loaded);
    items_ = std::move(loaded);
}

void CaptureStore::sortByCreation(QList<CaptureItem>& items)
{
    const auto earlier = [](const CaptureItem& a, const CaptureItem& b) { return a.createdAt < b.createdAt; };
    // Saved indexes are in order already; sorting would still move every record.
    if (!std::is_sorted(items.begin(), items.end(), earlier))
        std::stable_sort(items.begin(), items.end(), earlier);
}

QList<CaptureItem> CaptureStore::readRecords(const CaptureIndex::Decoded& decoded, const QSet<QString>& present,
                                             int& unreadable)
{
    QList<CaptureItem> loaded;
    loaded.reserve(decoded.records.size());
    QSet<QUuid> seen;
    seen.reserve(decoded.records.size());
    unreadable = decoded.unreadable;
    int duplicates = 0;
    for (const CaptureItem& record : decoded.records) {
        if (!SafeFile::isPlainFileName(record.fileName)) {
            ++unreadable;
            continue;
        }
        // One record per identifier, the first; a file only a later one named is adopted at launch.
        if (seen.contains(record.id)) {
            ++duplicates;
            continue;
        }
        seen.insert(record.id);
        if (present.contains(record.fileName))
            loaded.append(record);
    }
    if (unreadable > 0)
        qCWarning(Log::app) << "store: skipped" << unreadable << "unreadable records in the index";
    if (duplicates > 0)
        qCWarning(Log::app) << "store: dropped" << duplicates << "records whose identifier came earlier";
    return loaded;
}

Expected<QString, SystemError> CaptureStore::setIndexAside(const QString& path, const QString& prefix)
{
    const QString stamp = now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const auto aside = SafeFile::moveAside(path, prefix + stamp);
    if (aside)
        qCWarning(Log::app) << "store: index kept as" << QFileInfo(*aside).fileName();
    else
        qCWarning(Log::app).noquote() << "store: cannot set" << QFileInfo(path).fileName() << "aside -"
                                      << errorText(errno);
    return aside;
}

bool CaptureStore::indexWritable()
{
    if (!(indexDamaged_ || indexUnreadable_) || !QFileInfo::exists(indexURL()))
        return true;
    if (!setIndexAside(indexURL(), indexUnreadable_ ? unreadableIndexPrefix() : damagedIndexPrefix())) {
        qCWarning(Log::app) << "store: not overwriting the index it could not read";
        return false;
    }
    indexDamaged_ = indexUnreadable_ = false;
    return true;
}

bool CaptureStore::save()
{
    const bool written = indexWritable() && SafeFile::atomicWrite(indexURL(), CaptureIndex::encode(indexedItems()));
    noteSave(written, errno);
    return written;
}

bool CaptureStore::saveIfPending()
{
    return !saveFailing_ || save();
}

void CaptureStore::noteSave(bool written, int error)
{
    if (written) {
        if (saveFailing_)
            qCInfo(Log::app) << "store: index written again";
        saveFailing_ = false;
        return;
    }
    qCWarning(Log::app).noquote() << "store: cannot write the index -" << errorText(error);
    if (!saveFailing_ && environment_.indexSaveFailed)
        environment_.indexSaveFailed();
    saveFailing_ = true;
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
