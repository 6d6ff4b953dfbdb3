#pragma once

#include "app/store/CaptureIndex.h"
#include "core/foundation/Expected.h"
#include "core/foundation/SystemError.h"
#include "core/store/CaptureItem.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace kivano {

class CaptureFiles;
class Trash;

// The store's "index.json": read at launch, written after each change. An index that cannot be
// read or decoded is never overwritten: it is set aside (renamed with the time) first. One that
// could not be read is read again at each launch until it can be, and its records come back.
class CaptureIndexFile {
public:
    // `now` stamps the names of indexes set aside; `saveFailed` tells the user the index could
    // not be written, once per streak of failed saves.
    CaptureIndexFile(const CaptureFiles& files, std::function<QDateTime()> now, std::function<void()> saveFailed);

    // The records of the index whose files are in the captures folder, one per identifier, oldest
    // first; none when there is no index or it cannot be read or decoded.
    QList<CaptureItem> load();
    // The captures folder's names as the load listed them, once; none when it did not list them.
    std::optional<QStringList> takeCapturesListedAtLoad();
    // Brings back the records of the indexes set aside because they could not be read, now that
    // they can. Each replaces a record adopted for its file meanwhile, unless the user changed
    // that one since: it then keeps the change and takes from the old only what it lacks. Either
    // way the record kept is named by the files of both, and the rest of them go (kept originals
    // to the Trash). Called once the index is loaded; a copy whose records are in the written
    // index is removed.
    void bringBackUnreadable(QList<CaptureItem>& records, Trash& trash);

    // Writes the index of the records; false when it could not be written. A failure is logged,
    // shown once per streak, and remembered until a later write succeeds.
    bool save(const QList<CaptureItem>& records);
    // Whether the index on disk lags behind the records after a failed save.
    bool saveFailing() const { return saveFailing_; }
    // Puts a new capture file and the index naming `existing` and the item in place together.
    std::optional<CaptureIndex::Error> add(const CaptureItem& item, const QByteArray& data,
                                           const QList<CaptureItem>& existing, const CaptureIndex::FileOps& ops);
    // Why not when an index that could not be read or decoded is on disk and cannot be set aside:
    // it must not be overwritten.
    Expected<void, SystemError> writable();

private:
    // The captures folder as the load lists it: the names that lead to a file, which records may
    // name, and every name, kept for the launch's clean-up so that the folder is listed once.
    struct CapturesListing {
        QSet<QString> present;
        QStringList names;
    };
    static CapturesListing listCaptures(const QString& folder);
    static void sortByCreation(QList<CaptureItem>& items);
    // The index text's records; of a text that does not decode whole, those that still read,
    // with the text counted as unreadable.
    static CaptureIndex::Decoded decodeOrSalvage(QByteArrayView text);
    // The records of an index whose files are in the captures folder, one per identifier;
    // `unreadable` tells how many entries could not be taken.
    static QList<CaptureItem> readRecords(const CaptureIndex::Decoded& decoded, const QSet<QString>& present,
                                         int& unreadable);
    // Puts the records of one set-aside index in the list; how many changed it.
    int mergeSetAside(QList<CaptureItem>& records, const QList<CaptureItem>& aside, Trash& trash) const;
    // Whether a record adopted at launch was put on the stack or had its media changed since.
    static bool changedSinceAdopted(const CaptureItem& item);
    // The record with the optional fields it lacks taken from an older one of the same file.
    static CaptureItem withWhatItLacks(CaptureItem item, const CaptureItem& older);
    // Renames the sidecars of one identifier to another's where it has none of that kind, and
    // removes the rest.
    void takeSidecars(const QUuid& from, const QUuid& to, Trash& trash) const;
    // Renames an index file to the prefix and the current time; its new path, none when it
    // could not be moved.
    Expected<QString, SystemError> setAside(const QString& path, const QString& prefix);
    void noteSave(const Expected<void, SystemError>& written);
    // An index that could not be read is set aside under the first name and read again at each
    // launch until it can be; one that could not be decoded, under the second, is only kept.
    static QString unreadableIndexPrefix() { return QStringLiteral("index.json.unreadable-"); }
    static QString damagedIndexPrefix() { return QStringLiteral("index.json.damaged-"); }
    // Far beyond any real history (10,000 records take about 3 MB).
    static constexpr qint64 kIndexMaxBytes = 256 * 1024 * 1024;

    const CaptureFiles& files_;
    std::function<QDateTime()> now_;
    std::function<void()> saveFailed_;
    bool damaged_ = false;
    bool unreadable_ = false;
    bool saveFailing_ = false;
    std::optional<QStringList> capturesListedAtLoad_;
};

} // namespace kivano
