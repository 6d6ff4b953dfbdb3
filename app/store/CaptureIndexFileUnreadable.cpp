#include "app/store/CaptureIndexFile.h"

#include "app/store/CaptureFiles.h"
#include "platform/files/FileSystem.h"
#include "platform/files/RegularFile.h"
#include "platform/log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace kivano {

void CaptureIndexFile::bringBackUnreadable(QList<CaptureItem>& records)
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
        const auto decoded = bytes->size() > kIndexMaxBytes ? std::nullopt : CaptureIndex::decode(*bytes);
        int unreadable = 0;
        if (decoded)
            brought += mergeSetAside(
                records, readRecords(*decoded, FileSystem::existingNames(files_.capturesDirectory()), unreadable));
        if (!decoded || unreadable > 0)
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

int CaptureIndexFile::mergeSetAside(QList<CaptureItem>& records, const QList<CaptureItem>& aside)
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
        if (sameFile == records.end())
            records.append(record);
        else if (*sameFile != record)
            *sameFile = record; // the record adopted for the file while this one could not be read
        else
            continue;
        ++changed;
    }
    return changed;
}

} // namespace kivano
