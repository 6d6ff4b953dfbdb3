/*
 * Loads the index into a list of records and guards the old file against being overwritten when it
 * was not fully understood. load() sets one flag for an index it could not read and another for
 * one it could not take whole. Both save() and add() pass through writable(), which renames such a
 * file before the first write and then clears the flags. Loading must therefore come before any
 * write, or the flags say nothing about the file on disk. A separate flag follows failed saves, so
 * that the user is told once per streak.
 */
#include "app/store/CaptureIndexFile.h"

#include "app/store/CaptureFiles.h"
#include "platform/files/FileSystem.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeFile.h"
#include "platform/log/Log.h"

#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <future>
#include <utility>

namespace kivano {

namespace {

// Only "no such file" counts as missing; any other error means an index may exist and must be
// protected.
bool isMissing(const Expected<QByteArray, SystemError>& bytes)
{
    return !bytes && bytes.error() == std::errc::no_such_file_or_directory;
}

// The index's bytes, read again after a failure that may pass (an I/O error, no descriptor
// free) for about a second; the error when every read failed or nothing is there.
Expected<QByteArray, SystemError> readIndexFile(const QString& path, qint64 maxBytes)
{
    // Five reads, each followed by its pause (1000 ms in total), and the sixth below gives the
    // final answer. A missing file returns at once, so a first launch does not wait.
    static constexpr int kRetryPausesMs[] = {50, 100, 200, 250, 400};
    for (const int pauseMs : kRetryPausesMs) {
        auto bytes = RegularFile::read(path, maxBytes);
        if (bytes || isMissing(bytes))
            return bytes;
        qCWarning(Log::app).noquote() << "store: cannot read the index, trying again -" << bytes.error().text();
        QThread::msleep(pauseMs);
    }
    return RegularFile::read(path, maxBytes);
}

} // namespace

// The files object is kept by reference and must outlive this one. `saveFailed` may be empty; it
// is checked before it is called.
CaptureIndexFile::CaptureIndexFile(const CaptureFiles& files, std::function<QDateTime()> now,
                                   std::function<void()> saveFailed)
    : files_(files), now_(std::move(now)), saveFailed_(std::move(saveFailed))
{
}

QList<CaptureItem> CaptureIndexFile::load()
{
    const auto bytes = readIndexFile(files_.indexURL(), kIndexMaxBytes);
    if (isMissing(bytes))
        return {};
    if (!bytes) {
        // Never taken for a missing index: the first save would then replace every capture. Set
        // aside apart from damaged ones, it is read again at a later launch.
        unreadable_ = true;
        qCWarning(Log::app).noquote() << "store: cannot read the index, starting empty -" << bytes.error().text();
        return {};
    }
    // Treated as damaged rather than unreadable: the bytes did arrive, so reading them again at a
    // later launch would not help.
    if (bytes->size() > kIndexMaxBytes) {
        damaged_ = true;
        qCWarning(Log::app) << "store: the index is too large, starting empty";
        return {};
    }
    // The folder is listed on another core while this one decodes the index.
    std::future<CapturesListing> listing = std::async(std::launch::async | std::launch::deferred,
                                                      &CaptureIndexFile::listCaptures, files_.capturesDirectory());
    const CaptureIndex::Decoded decoded = decodeOrSalvage(*bytes);
    // Waits for the listing, or runs it here if it was deferred. The names are needed before
    // records can be matched to files.
    CapturesListing listed = listing.get();
    int unreadable = 0;
    QList<CaptureItem> loaded = readRecords(decoded, listed.present, unreadable);
    capturesListedAtLoad_ = std::move(listed.names);
    // A single entry that cannot be taken is enough to have the old file set aside before the next
    // write. Duplicates and records whose file is gone do not count.
    damaged_ = unreadable > 0;
    sortByCreation(loaded);
    return loaded;
}

CaptureIndex::Decoded CaptureIndexFile::decodeOrSalvage(QByteArrayView text)
{
    if (auto decoded = CaptureIndex::decode(text))
        return std::move(*decoded);
    // The salvaged result counts the text itself as one unreadable entry, so load() marks the
    // index damaged even if every record was recovered.
    CaptureIndex::Decoded salvaged = CaptureIndex::salvage(text);
    qCWarning(Log::app) << "store: the index is not a list of records; took" << salvaged.records.size()
                        << "records that still read";
    return salvaged;
}

std::optional<QStringList> CaptureIndexFile::takeCapturesListedAtLoad()
{
    // Emptied on the first call, so a second caller gets none instead of a listing that may be out
    // of date.
    return std::exchange(capturesListedAtLoad_, std::nullopt);
}

CaptureIndexFile::CapturesListing CaptureIndexFile::listCaptures(const QString& folder)
{
    CapturesListing listed;
    const QList<FileSystem::FolderEntry> entries = FileSystem::folderEntries(folder);
    listed.present.reserve(entries.size());
    listed.names.reserve(entries.size());
    for (const FileSystem::FolderEntry& entry : entries) {
        // An entry that leads nowhere stays out of `present`, so its record is dropped, but its
        // name is still listed for the clean-up.
        if (entry.leads)
            listed.present.insert(entry.name);
        listed.names.append(entry.name);
    }
    return listed;
}

void CaptureIndexFile::sortByCreation(QList<CaptureItem>& items)
{
    const auto earlier = [](const CaptureItem& a, const CaptureItem& b) { return a.createdAt < b.createdAt; };
    // Saved indexes are in order already; sorting would still move every record.
    if (!std::is_sorted(items.begin(), items.end(), earlier))
        std::stable_sort(items.begin(), items.end(), earlier);
}

QList<CaptureItem> CaptureIndexFile::readRecords(const CaptureIndex::Decoded& decoded, const QSet<QString>& present,
                                                 int& unreadable)
{
    QList<CaptureItem> loaded;
    loaded.reserve(decoded.records.size());
    QSet<QUuid> seen;
    seen.reserve(decoded.records.size());
    unreadable = decoded.unreadable;
    int duplicates = 0;
    for (const CaptureItem& record : decoded.records) {
        // Checked before the identifier is noted, so a record with a bad name does not block a
        // later good one with the same identifier. It also keeps a name from the index from
        // pointing outside the captures folder.
        if (!SafeFile::isPlainFileName(record.fileName)) {
            ++unreadable;
            continue;
        }
        // One record per identifier, the first; a file only a later one named is adopted at launch.
        if (seen.contains(record.id)) {
            ++duplicates;
            continue;
        }
        // Noted before the file is looked for: if the first of two records with one identifier has
        // lost its file, the second is still dropped as a duplicate.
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

Expected<QString, SystemError> CaptureIndexFile::setAside(const QString& path, const QString& prefix)
{
    // For a damaged index on 5 March 2026 at 14:07:09 this gives
    // "index.json.damaged-20260305-140709".
    const QString stamp = now_().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const auto aside = SafeFile::moveAside(path, prefix + stamp);
    if (aside)
        qCWarning(Log::app) << "store: index kept as" << QFileInfo(*aside).fileName();
    else
        qCWarning(Log::app).noquote() << "store: cannot set" << QFileInfo(path).fileName() << "aside -"
                                      << aside.error().text();
    return aside;
}

Expected<void, SystemError> CaptureIndexFile::writable()
{
    // With no file on disk there is nothing to protect, so the write may go ahead.
    if (!(damaged_ || unreadable_) || !QFileInfo::exists(files_.indexURL()))
        return {};
    const auto aside = setAside(files_.indexURL(), unreadable_ ? unreadableIndexPrefix() : damagedIndexPrefix());
    if (!aside) {
        qCWarning(Log::app) << "store: not overwriting the index it could not read";
        return unexpected(aside.error());
    }
    // Cleared only after the rename worked; until then every write tries again and is refused if
    // the rename fails.
    damaged_ = unreadable_ = false;
    return {};
}

bool CaptureIndexFile::save(const QList<CaptureItem>& records)
{
    // A refusal from writable() skips the write and is reported through noteSave() like a failed
    // one.
    Expected<void, SystemError> written = writable();
    if (written)
        written = SafeFile::atomicWrite(files_.indexURL(), CaptureIndex::encode(records));
    noteSave(written);
    return written.has_value();
}

std::optional<CaptureIndex::Error> CaptureIndexFile::add(const CaptureItem& item, const QByteArray& data,
                                                         const QList<CaptureItem>& existing,
                                                         const CaptureIndex::FileOps& ops)
{
    if (!writable())
        return CaptureIndex::Error{CaptureIndex::Error::Kind::fileSystem, QStringLiteral("the damaged index is in the way")};
    auto error = CaptureIndex::add(item, data, files_.fileURL(item), files_.indexURL(), existing, ops);
    // A written index holds `existing` and the item, so it ends a streak of failed saves. An error
    // goes back to the caller only and does not start one.
    if (!error)
        noteSave({});
    return error;
}

void CaptureIndexFile::noteSave(const Expected<void, SystemError>& written)
{
    if (written) {
        if (saveFailing_)
            qCInfo(Log::app) << "store: index written again";
        saveFailing_ = false;
        return;
    }
    qCWarning(Log::app).noquote() << "store: cannot write the index -" << written.error().text();
    // For saves that fail, fail, succeed and fail, the callback runs at the first and the fourth.
    if (!saveFailing_ && saveFailed_)
        saveFailed_();
    saveFailing_ = true;
}

} // namespace kivano
