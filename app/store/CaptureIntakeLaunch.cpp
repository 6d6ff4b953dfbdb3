#include "app/store/CaptureIntake.h"

#include "app/store/CaptureIndex.h"
#include "app/store/CaptureIndexFile.h"
#include "app/store/CaptureStore.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileSystem.h"
#include "platform/files/SafeRemove.h"
#include "platform/log/Log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <utility>


namespace kivano {

namespace {

// In the order the folder gives them, "." and ".." too: sorting thousands of captures' names is
// wasted on a clean-up, and neither dot entry has a temporary prefix or is adopted.
QStringList entries(const QString& folder)
{
    QStringList names;
    for (FileSystem::FolderEntry& entry : FileSystem::folderEntries(folder))
        names.append(std::move(entry.name));
    return names;
}

// The names no record holds, which the adoption looks at, in the order of their names.
QStringList unnamed(const QStringList& names, const QSet<QString>& named)
{
    QStringList found;
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1Char('.')) && !named.contains(name))
            found.append(name);
    }
    std::sort(found.begin(), found.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return found;
}

bool isTemporary(const QString& name, const QStringList& prefixes)
{
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& prefix) { return name.startsWith(prefix); });
}

bool isOldEnough(const QString& path, std::chrono::seconds minimumAge)
{
    return minimumAge.count() == 0
           || QFileInfo(path).lastModified().secsTo(QDateTime::currentDateTime()) >= minimumAge.count();
}

// Removes the temporary entries among the names of the place's folder; the names left. Only a
// temporary name costs a look at the file, so a folder of thousands of captures is one listing.
QStringList clearTemporaryEntries(const CaptureIntake::TemporaryPlace& place, const QStringList& names)
{
    QStringList left;
    left.reserve(names.size());
    for (const QString& name : names) {
        const QString path = place.folder + QLatin1Char('/') + name;
        if (isTemporary(name, place.prefixes) && isOldEnough(path, place.minimumAge) && SafeRemove::removeTree(path))
            continue;
        left.append(name);
    }
    return left;
}

} // namespace

QList<CaptureIntake::TemporaryPlace> CaptureIntake::temporaryPlaces() const
{
    const QStringList written{AtomicFile::temporaryPrefix};
    return {
        {files_.capturesDirectory(),
         QStringList{CaptureFiles::trimmedExportPrefix(), QStringLiteral(".mix-")} + CaptureIndex::stagingPrefixes
             + written},
        {files_.rootDirectory(), written},
        {files_.originalsDirectory(), written},
        {files_.annotationsDirectory(), written},
        {files_.postersDirectory(), written},
        {files_.temporaryDirectory(), {QStringLiteral("kivano-cutout-"), QStringLiteral("kivano-drop-")}},
    };
}

void CaptureIntake::removeTemporaryFiles()
{
    // First, while a replacement's export that never went in is still there to tell so.
    store_.finishReplacements();
    for (const TemporaryPlace& place : temporaryPlaces()) {
        if (place.folder != files_.capturesDirectory()) {
            clearTemporaryEntries(place, entries(place.folder));
            continue;
        }
        const auto listed = index_.takeCapturesListedAtLoad();
        capturesLeftAtLaunch_ = clearTemporaryEntries(place, listed ? *listed : entries(place.folder));
    }
}

void CaptureIntake::removeTemporaryEntries(const QList<TemporaryPlace>& places)
{
    for (const TemporaryPlace& place : places)
        clearTemporaryEntries(place, entries(place.folder));
}

void CaptureIntake::adoptUnindexedCaptures(MediaCalls& media, const QStringList& held)
{
    QSet<QString> named(held.begin(), held.end());
    for (const CaptureItem& item : store_.items())
        named.insert(item.fileName);
    const Date adoptedAt = Date::fromDateTime(environment_.now());
    int removed = 0;
    QList<CaptureItem> adopted;
    const QStringList names = capturesLeftAtLaunch_ ? *std::exchange(capturesLeftAtLaunch_, std::nullopt)
                                                    : entries(files_.capturesDirectory());
    for (const QString& name : unnamed(names, named)) {
        const QString path = files_.captureFile(name);
        const auto status = FileSystem::status(path, false);
        if (!status || !status->isRegular)
            continue;
        if (status->size == 0) {
            removed += SafeRemove::removeTree(path) ? 1 : 0;
            continue;
        }
        if (const auto item = adoptedRecord(media, name, adoptedAt))
            adopted.append(*item);
    }
    if (removed > 0)
        qCInfo(Log::app) << "store: removed" << removed << "empty reserved capture files";
    if (adopted.isEmpty())
        return;
    qCInfo(Log::app) << "store: adopted" << adopted.size() << "capture files that no record named";
    store_.append(adopted);
}

} // namespace kivano
