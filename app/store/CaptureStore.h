#pragma once

#include "app/store/CaptureIndex.h"
#include "core/store/CaptureItem.h"
#include "core/store/ClipboardContent.h"
#include "core/foundation/Date.h"
#include "core/foundation/Expected.h"
#include "core/foundation/SystemError.h"
#include "core/capture/ImageImport.h"
#include "core/recording/TrimDocument.h"
#include "platform/pasteboard/Clipboard.h"

#include <QCache>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <variant>

class QMimeData;

namespace kivano {

class MediaCalls;
class NotificationCenter;
class SerialQueue;
class Trash;

// A file-system error with its description.
struct FileError {
    QString description;
};

// The first free path in `folder` for baseName.ext: the plain name, then "baseName (2).ext",
// "baseName (3).ext" and so on. The name is only chosen; the caller creates the file.
QString uniqueURL(const QString& folder, const QString& baseName, const QString& ext);
// The same, stepping over the paths in `taken` too: names given out in a batch before any exists.
QString uniqueURL(const QString& folder, const QString& baseName, const QString& ext, const QSet<QString>& taken);
// The same name, taken at once by creating it empty (mode 0600), so a writer that finishes
// later still finds it its own; the error when the folder refuses.
Expected<QString, SystemError> reserveUniqueURL(const QString& folder, const QString& baseName, const QString& ext);
// Moves a file into `folder` under the first free name for baseName.ext, never replacing one;
// the new path, or an empty one when the move failed.
QString moveToUniqueURL(const QString& file, const QString& folder, const QString& baseName, const QString& ext);

// Every capture of one release channel: the files under the store root, the records in memory
// and the same records in "index.json" (opened images join the index once their copies are on
// the disk). GUI thread only; every change rewrites the index and posts "Kivano.storeDidChange".
class CaptureStore : public QObject {
    Q_OBJECT
public:
    struct Environment {
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
        std::function<QUuid()> makeId = [] { return QUuid::createUuid(); };
        NotificationCenter* notifications = nullptr; // the default centre when null
        Trash* trash = nullptr;                      // the system Trash when null
        CaptureIndex::FileOps indexFileOps = CaptureIndex::FileOps::system();
        // Tells the user the index could not be written; once per streak of failed saves.
        std::function<void()> indexSaveFailed;
        // Tells the user that so many opened images were taken out again: their copies could not
        // be brought to the disk.
        std::function<void(int count)> importFailed;
    };

    // Entries that writers of the store leave only when they are cut short: each name in
    // `folder` that begins with one of `prefixes` is removed at launch.
    struct TemporaryPlace {
        QString folder;
        QStringList prefixes;
        // Entries changed more recently than this are left: in a folder every release channel
        // shares, another running copy may still be writing them.
        std::chrono::seconds minimumAge{0};
    };

    enum class StoreError { itemMissing };
    // Why adding from outside data failed: the first error on the road taken.
    using AddError = std::variant<Clipboard::InputError, ClipboardContent::ContentError, ImageImport::Failure, FileError>;
    using MediaError = std::variant<StoreError, FileError>;

    // Largest side of a thumbnail, and the bytes the thumbnail cache may hold.
    static constexpr int kThumbnailMaxPixels = 1024;
    static constexpr qsizetype kThumbnailCacheBytes = 192 * 1024 * 1024;

    explicit CaptureStore(const QString& rootDirectory);
    CaptureStore(const QString& rootDirectory, Environment environment);
    // Waits for the imported copies still being synced, and indexes them.
    ~CaptureStore() override;
    // The store of the running channel, made on first use.
    static CaptureStore& shared();
    // The store root for a bundle identifier: the data folder + "Kivano" or the identifier.
    static QString rootDirectory(const std::optional<QString>& bundleIdentifier);
    // "Kivano 2026-03-05 at 14.07.09": the base name of a capture made at that local time.
    static QString fileDateText(const QDateTime& dateTime);

    const QString& rootDirectory() const { return root_; }
    QString capturesDirectory() const { return root_ + QStringLiteral("/Captures"); }
    QString originalsDirectory() const { return root_ + QStringLiteral("/Originals"); }
    QString annotationsDirectory() const { return root_ + QStringLiteral("/Annotations"); }
    QString postersDirectory() const { return root_ + QStringLiteral("/Posters"); }
    // Where the screen-capture tool writes, outside the captures folder; what a quit or a crash
    // left there is taken in at launch.
    QString toolStagingDirectory() const { return root_ + QStringLiteral("/.tool-staging"); }
    // The program's temporary files that end up in the store (cut-outs, dropped files), on its
    // file system so that moving them in never copies; made on demand, emptied of them at launch.
    QString temporaryDirectory() const { return root_ + QStringLiteral("/.temporary"); }
    QString indexURL() const { return root_ + QStringLiteral("/index.json"); }
    QString fileURL(const CaptureItem& item) const { return capturesDirectory() + QLatin1Char('/') + item.fileName; }

    const QList<CaptureItem>& items() const { return items_; }
    std::optional<CaptureItem> item(const QUuid& id) const;

    // Writes the index from the records; false when it could not be written. A failure is
    // logged, shown once per streak, and the next change or saveIfPending() tries again.
    bool save();
    // Whether the index on disk lags behind the records after a failed save.
    bool hasUnsavedChanges() const { return saveFailing_; }
    // Writes the index when a save failed since the last good one; true when it is up to date.
    bool saveIfPending();

    // Adding. A file already in the captures folder; none when it is not a readable image.
    std::optional<CaptureItem> add(const QString& fileAt, const std::optional<QString>& sourceApp);
    // An image file from anywhere, copied into the store.
    Expected<CaptureItem, ImageImport::Failure> importFile(const QString& path, const std::optional<QString>& sourceApp,
                                                           bool keepsNames);
    // Several files at once, with the same result for each as importFile in turn. The copies are
    // in place and listed at once; they are synced to the disk in the background, and the index
    // names their records only once that is done (one write for the batch). A failed sync takes
    // them out again, removes their files and tells the user.
    QList<Expected<CaptureItem, ImageImport::Failure>> importFiles(const QStringList& paths,
                                                                   const std::optional<QString>& sourceApp,
                                                                   bool keepsNames);
    Expected<CaptureItem, AddError> addImageData(const QByteArray& data, const QString& ext,
                                                 const std::optional<QString>& sourceApp);
    using AddDone = std::function<void(const Expected<CaptureItem, AddError>&)>;
    // Image data as pasted or dropped: read on the GUI thread, decoded and encoded as PNG on the
    // import queue, then added here; `done` gets the result on the GUI thread.
    void addPastedImage(const QByteArray& data, const std::optional<QString>& sourceApp, AddDone done);
    // Files, else an image, else a link or text from a clipboard offer. An image is added as
    // addPastedImage() adds it; anything else is added, and `done` called, before this returns.
    void addFromPasteboard(const QMimeData& pasteboard, const AddDone& done);
    // A finished record for a file its maker already wrote into the captures folder.
    void append(const CaptureItem& item);
    // Blocks until every imported copy still being synced is on the disk (or failed) and every
    // pasted image is encoded, then settles those records as the background work would: for
    // quitting, and before anything that touches such a record's file.
    void waitForSyncs();

    // Closing, restoring, pruning and deleting.
    QList<CaptureItem> stackItems() const;
    void close(const QUuid& id);
    void close(const QList<QUuid>& ids);
    void closeAll();
    void restore(const QUuid& id);
    void restore(const QList<QUuid>& ids);
    bool restoreLastClosed();
    void prune(int olderThanDays);
    // Moves the capture files and kept original videos to the Trash, removes the other sidecars.
    void deleteItems(const QList<QUuid>& ids);
    // Leftover trim, mixdown, staging and write temporaries of the store; called at launch. The
    // names left in the captures folder are kept for the adoption that follows.
    void removeTemporaryFiles();
    QList<TemporaryPlace> temporaryPlaces() const;
    // Removes the entries of each place whose names begin with one of its prefixes.
    static void removeTemporaryEntries(const QList<TemporaryPlace>& places);
    // The screen-capture tool's files that a quit or a crash left in its staging folder: each
    // complete picture moves into the captures folder for the adoption that follows; the rest is
    // removed. Called at launch.
    void moveInToolShots();
    // Capture files that no record names, after a crash or a quit between writing and indexing:
    // an empty one (a name reserved for a write that never happened) is removed, a complete image,
    // a movie whose first frame reads or a GIF comes back as a closed capture dated by its file.
    // `held` names files that a recovery still running will index; movies and GIFs are read
    // through `media`. Called at launch, before the first prune.
    void adoptUnindexedCaptures(MediaCalls& media, const QStringList& held = {});

    // Kept originals, replaced media and edited images.
    bool canTrim(const CaptureItem& item) const;
    // A GIF recording's movie was kept in the originals folder after its record was stored: the
    // record takes the movie's scale as its originalScale.
    void noteOriginalKept(const QUuid& id, qint64 scale);
    // Commits a trimmed export (a ".trim-" file in the captures folder) with the trim document
    // that made it, whose source scale becomes the record's originalScale.
    std::optional<MediaError> replaceMedia(const QUuid& id, const QString& newFile, const TrimDocument& document,
                                           QSizeF pixelSize, qint64 scale, double duration,
                                           const std::optional<QImage>& poster);
    void itemDidChangeImage(const QUuid& id);
    // Writes the trim document of a capture atomically; false (errno set) when it could not be.
    bool writeTrimDocument(const CaptureItem& item, const TrimDocument& document) const;
    // Writes a video capture's poster; nothing for a null picture.
    void writePoster(const CaptureItem& item, const QImage& poster) const;

    // The picture of a capture, made once and cached; none when none can be made.
    std::optional<QImage> thumbnail(const CaptureItem& item);
    // The picture already made for a capture, without making one.
    std::optional<QImage> cachedThumbnail(const QUuid& id) const;

    QString sidecarURL(const QString& folder, const CaptureItem& item, const QString& ext) const
    {
        return folder + QLatin1Char('/') + item.idText() + QLatin1Char('.') + ext;
    }

protected:
    void postStoreDidChange();
    QDateTime now() const { return environment_.now(); }
    NotificationCenter& notifications() const;

    QList<CaptureItem> items_;
    QList<QUuid> closedOrder_;

private:
    void createFolders();
    void loadIndex();
    static void sortByCreation(QList<CaptureItem>& items);
    // The records of an index whose files are in the captures folder, one per identifier;
    // `unreadable` tells how many entries could not be taken.
    QList<CaptureItem> readRecords(const CaptureIndex::Decoded& decoded, const QSet<QString>& present, int& unreadable);
    // The captures folder as the load lists it: the names that lead to a file, which records may
    // name, and every name, kept for the launch's clean-up so that the folder is listed once.
    struct CapturesListing {
        QSet<QString> present;
        QStringList names;
    };
    static CapturesListing listCaptures(const QString& folder);
    // Renames an index file to the prefix and the current time; its new path, none when it
    // could not be moved.
    Expected<QString, SystemError> setIndexAside(const QString& path, const QString& prefix);
    // An index that could not be read is set aside under the first name and read again at each
    // launch until it can be; one that could not be decoded, under the second, is only kept.
    static QString unreadableIndexPrefix() { return QStringLiteral("index.json.unreadable-"); }
    static QString damagedIndexPrefix() { return QStringLiteral("index.json.damaged-"); }
    // The captures folder's names as the launch's clean-up left them, with the pictures taken in
    // since: the adoption that follows reads them instead of listing the folder again.
    std::optional<QStringList> capturesLeftAtLaunch_;
    // The captures folder's names as the load listed them, until the launch's clean-up takes them.
    std::optional<QStringList> capturesListedAtLoad_;
    // Brings back the records of the indexes set aside because they could not be read, now that
    // they can: each replaces a record adopted for its file meanwhile. Called once the index is
    // loaded; a copy whose records are in the written index is removed.
    void bringBackUnreadableIndexes();
    // Puts the records of one set-aside index in the list; how many changed it.
    int mergeSetAside(const QList<CaptureItem>& records);
    void noteSave(bool written, int error);
    std::optional<CaptureItem> adoptedRecord(MediaCalls& media, const QString& name, const Date& adoptedAt);
    std::optional<CaptureItem> adoptedMovie(MediaCalls& media, const QString& name, const Date& createdAt);
    QUuid adoptedMovieId(const QString& name) const;
    // Whether the file is an image that was written to its end.
    static bool isWholeImage(const QString& path);
    // False when an index that could not be read or decoded is on disk and cannot be set aside:
    // it must not be overwritten.
    bool indexWritable();
    // The records the index may name: all but those whose copies are not yet on the disk.
    QList<CaptureItem> indexedItems() const;

    struct ImportSync;
    void syncImports(const QList<CaptureItem>& records);
    void finishSync(const std::shared_ptr<ImportSync>& sync);
    void dropImports(const ImportSync& sync);
    struct PastedImage;
    void finishPaste(const std::shared_ptr<PastedImage>& paste);
    SerialQueue& importQueue();

    CaptureItem newRecord(const QString& fileName, const Date& createdAt, std::pair<qint64, qint64> pixelSize,
                          qint64 scale, const std::optional<QString>& sourceApp);
    std::optional<CaptureIndex::Error> addThroughIndex(const CaptureItem& item, const QByteArray& data);
    Expected<CaptureItem, AddError> addContent(const ClipboardContent& content, const QString& sourceApp);
    Expected<CaptureIndex::Copy, ImageImport::Failure> checkedImport(const QString& path,
                                                                     const std::optional<QString>& sourceApp,
                                                                     bool keepsNames, QSet<QString>& taken);
    Expected<CaptureItem, AddError> addFiles(const QList<QUrl>& files, const QString& sourceApp);
    void closeWithoutSaving(const QUuid& id, const Date& at);
    // Takes the matching records out of the list, removing their files and sidecars.
    void removeRecords(const std::function<bool(const CaptureItem&)>& matching);
    void removeSidecars(const CaptureItem& item);
    void dropThumbnail(const QUuid& id) { thumbnails_.remove(id); }
    Trash& trash() const;
    Expected<bool, FileError> preserveOriginalVideo(const CaptureItem& item);
    void postItemDidUpdate(const QUuid& id);
    std::optional<QImage> makeThumbnail(const CaptureItem& item) const;

    QString root_;
    Environment environment_;
    // Far beyond any real history (10,000 records take about 3 MB).
    static constexpr qint64 kIndexMaxBytes = 256 * 1024 * 1024;

    bool indexDamaged_ = false;
    bool indexUnreadable_ = false;
    bool saveFailing_ = false;
    QSet<QUuid> unsynced_;
    QList<std::shared_ptr<ImportSync>> pendingSyncs_;
    QList<std::shared_ptr<PastedImage>> pendingPastes_;
    std::unique_ptr<SerialQueue> syncQueue_; // made with the first import or paste
    QCache<QUuid, QImage> thumbnails_{kThumbnailCacheBytes};
};

} // namespace kivano
