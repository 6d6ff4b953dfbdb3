#include "app/store/CaptureStore.h"

#include "platform/bundle/Bundle.h"
#include "platform/files/SafeFile.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"
#include "core/DesktopChannel.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace kivano {

using nlohmann::json;

QString uniqueURL(const QString& folder, const QString& baseName, const QString& ext)
{
    const QString suffix = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
    QString candidate = folder + QLatin1Char('/') + baseName + suffix;
    for (int counter = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++counter)
        candidate = folder + QLatin1Char('/') + baseName + QStringLiteral(" (%1)").arg(counter) + suffix;
    return candidate;
}

CaptureStore::CaptureStore(const QString& rootDirectory) : CaptureStore(rootDirectory, Environment())
{
}

CaptureStore::CaptureStore(const QString& rootDirectory, Environment environment)
    : root_(rootDirectory), environment_(std::move(environment))
{
    createFolders();
    loadIndex();
}

CaptureStore& CaptureStore::shared()
{
    static CaptureStore* store = new CaptureStore(rootDirectory(Bundle::identifier()));
    return *store;
}

QString CaptureStore::rootDirectory(const std::optional<QString>& bundleIdentifier)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data + QLatin1Char('/') + DesktopChannel::captureFolder(bundleIdentifier);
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
    QFile file(indexURL());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    const json document = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!document.is_array()) {
        indexDamaged_ = true;
        qCWarning(Log::app) << "store: index is not a list of records, starting empty";
        return;
    }
    QList<CaptureItem> loaded;
    int unreadable = 0;
    for (const json& object : document) {
        const auto record = CaptureItem::fromJson(object);
        if (!record || !SafeFile::isPlainFileName(record->fileName)) {
            ++unreadable;
            continue;
        }
        if (QFileInfo::exists(fileURL(*record)))
            loaded.append(*record);
    }
    if (unreadable > 0) {
        indexDamaged_ = true;
        qCWarning(Log::app) << "store: skipped" << unreadable << "unreadable records in the index";
    }
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const CaptureItem& a, const CaptureItem& b) { return a.createdAt < b.createdAt; });
    items_ = loaded;
}

bool CaptureStore::setDamagedIndexAside()
{
    const QString stamp = now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString aside = uniqueURL(root_, QStringLiteral("index.json.damaged-") + stamp, QString());
    if (SafeFile::moveNoReplace(indexURL(), aside) != SafeFile::MoveResult::moved) {
        qCWarning(Log::app) << "store: cannot set the damaged index aside, not overwriting it";
        return false;
    }
    qCWarning(Log::app) << "store: damaged index kept as" << QFileInfo(aside).fileName();
    indexDamaged_ = false;
    return true;
}

bool CaptureStore::indexWritable()
{
    return !(indexDamaged_ && QFileInfo::exists(indexURL()) && !setDamagedIndexAside());
}

bool CaptureStore::save()
{
    if (!indexWritable())
        return false;
    if (!SafeFile::atomicWrite(indexURL(), CaptureIndex::encode(items_))) {
        qCWarning(Log::app) << "store: cannot write the index";
        return false;
    }
    return true;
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
