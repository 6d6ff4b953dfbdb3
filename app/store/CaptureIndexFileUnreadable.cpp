#include "app/store/CaptureIndexFile.h"

#include "app/store/CaptureFiles.h"
#include "platform/files/FileSystem.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"
#include "platform/workspace/Trash.h"
#include "platform/log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace kivano {

void CaptureIndexFile::bringBackUnreadable(QList<CaptureItem>& records, Trash& trash)
{
    // Not while the index itself cannot be read: set aside at the first save, it joins the copies
    // at a later launch, where the newer copies must be taken first.
    if (unreadable_)
        return;
    const QString root = files_.rootDirectory();
    QStringList copies = QDir(root).entryList({unreadableIndexPrefix() + QLatin1Char('*')},
                                              QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // The newest first, so that an older copy has the last word on a file: a newer one holds at
    // most the record adopted for that file while the older could not be read.
    std::reverse(copies.begin(), copies.end());
    QStringList readCopies;
    int brought = 0;
    for (const QString& name : copies) {
        const QString path = root + QLatin1Char('/') + name;
        const auto bytes = RegularFile::read(path, kIndexMaxBytes);
        if (!bytes) {
            qCWarning(Log::app).noquote() << "store: still cannot read" << name << "- trying again at the next launch -"
                                          << bytes.error().text();
            continue;
        }
        int unreadable = 1;
        if (bytes->size() <= kIndexMaxBytes)
            brought += mergeSetAside(records,
                                     readRecords(decodeOrSalvage(*bytes),
                                                 FileSystem::existingNames(files_.capturesDirectory()), unreadable),
                                     trash);
        if (unreadable > 0)
            setAside(path, damagedIndexPrefix()); // kept, never read again
        else
            readCopies.append(path);
    }
    if (brought > 0) {
        sortByCreation(records);
        qCInfo(Log::app) << "store: brought back" << brought << "records of an index that could not be read";
        if (!save(records))
            return;
    }
    for (const QString& path : readCopies)
        QFile::remove(path);
}

int CaptureIndexFile::mergeSetAside(QList<CaptureItem>& records, const QList<CaptureItem>& aside, Trash& trash) const
{
    int changed = 0;
    for (const CaptureItem& record : aside) {
        const auto sameFile = std::find_if(records.begin(), records.end(),
                                           [&](const CaptureItem& item) { return item.fileName == record.fileName; });
        const auto sameId =
            std::find_if(records.begin(), records.end(), [&](const CaptureItem& item) { return item.id == record.id; });
        // Listed under another file already (a trim renamed it): that record is the later one.
        if (sameId != records.end() && sameId != sameFile)
            continue;
        if (sameFile == records.end()) {
            records.append(record);
            ++changed;
            continue;
        }
        // The record adopted for the file while this one could not be read.
        const CaptureItem merged = changedSinceAdopted(*sameFile) ? withWhatItLacks(*sameFile, record) : record;
        const CaptureItem dropped = merged.id == record.id ? *sameFile : record;
        if (dropped.id != merged.id)
            takeSidecars(dropped.id, merged.id, trash);
        if (merged == *sameFile)
            continue;
        *sameFile = merged;
        ++changed;
    }
    return changed;
}

bool CaptureIndexFile::changedSinceAdopted(const CaptureItem& item)
{
    // Adopted closed and never on the stack, the media as found.
    return item.isOnStack || item.revision || item.stackedAt != std::optional<Date>(item.createdAt);
}

CaptureItem CaptureIndexFile::withWhatItLacks(CaptureItem item, const CaptureItem& older)
{
    if (!item.sourceApp)
        item.sourceApp = older.sourceApp;
    if (!item.revision)
        item.revision = older.revision;
    if (!item.duration)
        item.duration = older.duration;
    if (!item.originalScale)
        item.originalScale = older.originalScale;
    return item;
}

void CaptureIndexFile::takeSidecars(const QUuid& from, const QUuid& to, Trash& trash) const
{
    using Path = QString (CaptureFiles::*)(const QUuid&) const;
    for (const Path sidecar :
         {&CaptureFiles::originalImage, &CaptureFiles::originalMovie, &CaptureFiles::editDocument, &CaptureFiles::poster}) {
        const QString source = (files_.*sidecar)(from);
        if (!QFileInfo::exists(source))
            continue;
        if (SafeFile::moveNoReplace(source, (files_.*sidecar)(to)))
            continue;
        // The record kept has one of its own. A picture or movie as it was taken goes where the
        // user can still find it; a document or poster of it means nothing without it.
        const bool original = sidecar == &CaptureFiles::originalImage || sidecar == &CaptureFiles::originalMovie;
        if (!(original && trash.moveToTrash(source)))
            QFile::remove(source);
    }
}

} // namespace kivano
