/*
 * Clears leftovers out of the store's folders and takes in capture files that no record names.
 * Temporary entries are recognised by name prefix and age, with a list of prefixes for each
 * folder. Adoption compares the captures folder with items_ and the held names, deletes empty
 * files, and saves once for the whole batch.
 */
#include "app/store/CaptureStore.h"

#include "app/store/CaptureIndex.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/FileSystem.h"
#include "platform/files/SafeRemove.h"
#include "platform/log/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>


namespace kivano {

namespace {

// Hidden entries must be listed because several temporary prefixes start with a dot. The System
// filter adds entries such as broken links, which QDir otherwise leaves out.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// Prefixes are tied to their folder: a name starting with "kivano-drop-" is a leftover in the
// temporary directory but not in the captures folder.
QList<CaptureStore::TemporaryPlace> CaptureStore::temporaryPlaces() const
{
    const QStringList written{AtomicFile::temporaryPrefix};
    return {
        {capturesDirectory(),
         QStringList{QStringLiteral(".trim-"), QStringLiteral(".mix-")} + CaptureIndex::stagingPrefixes + written},
        {root_, written},
        {originalsDirectory(), written},
        {annotationsDirectory(), written},
        {postersDirectory(), written},
        {temporaryDirectory(), {QStringLiteral("kivano-cutout-"), QStringLiteral("kivano-drop-")}},
    };
}

void CaptureStore::removeTemporaryFiles()
{
    removeTemporaryEntries(temporaryPlaces());
}

void CaptureStore::removeTemporaryEntries(const QList<TemporaryPlace>& places)
{
    for (const TemporaryPlace& place : places) {
        for (const QString& name : entries(place.folder)) {
            const bool temporary = std::any_of(place.prefixes.begin(), place.prefixes.end(),
                                               [&](const QString& prefix) { return name.startsWith(prefix); });
            const QString path = place.folder + QLatin1Char('/') + name;
            const QDateTime changed = QFileInfo(path).lastModified();
            // The age is in whole seconds and is negative for a file dated in the future: one
            // dated ten minutes ahead gives -600 and stays under a minimum age of zero.
            if (temporary && changed.secsTo(QDateTime::currentDateTime()) >= place.minimumAge.count())
                SafeRemove::removeTree(path);
        }
    }
}

void CaptureStore::adoptUnindexedCaptures(const QStringList& held)
{
    // Held names count as taken although no record has them yet, so those files are neither
    // adopted nor deleted when empty.
    QSet<QString> named(held.begin(), held.end());
    for (const CaptureItem& item : items_)
        named.insert(item.fileName);
    const Date adoptedAt = Date::fromDateTime(now());
    int removed = 0;
    QList<CaptureItem> adopted;
    for (const QString& name : entries(capturesDirectory())) {
        // Names with a leading dot, such as the ".trim-" files, are work in progress and must not
        // become captures.
        if (name.startsWith(QLatin1Char('.')) || named.contains(name))
            continue;
        const QString path = capturesDirectory() + QLatin1Char('/') + name;
        const auto status = FileSystem::status(path, false);
        if (!status || !status->isRegular)
            continue;
        if (status->size == 0) {
            removed += SafeRemove::removeTree(path) ? 1 : 0;
            continue;
        }
        if (const auto item = adoptedRecord(name, adoptedAt))
            adopted.append(*item);
    }
    if (removed > 0)
        qCInfo(Log::app) << "store: removed" << removed << "empty reserved capture files";
    if (adopted.isEmpty())
        return;
    qCInfo(Log::app) << "store: adopted" << adopted.size() << "capture files that no record named";
    items_.append(adopted);
    save();
    postStoreDidChange();
}

} // namespace kivano
