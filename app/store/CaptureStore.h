#pragma once

#include "app/store/CaptureFiles.h"
#include "app/store/CaptureIndex.h"
#include "app/store/CaptureIndexFile.h"
#include "app/store/CaptureIntake.h"
#include "core/store/CaptureItem.h"
#include "core/foundation/Date.h"
#include "core/foundation/Expected.h"
#include "core/recording/TrimDocument.h"

#include <QCache>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace kivano {

class NotificationCenter;
class Trash;

// Every capture of one release channel: the files under the store root, the records in memory
// and the same records in "index.json" (opened images join the index once their copies are on
// the disk). GUI thread only; every change rewrites the index and posts "Kivano.storeDidChange".
// Its parts: where each file lives (files()), reading and writing the index (its index file) and
// taking captures in (intake()); the rest of the program reaches them through the store.
class CaptureStore : public QObject {
    Q_OBJECT
public:
    // The last steps of a media replacement: its new file is in place; the index names it.
    enum class ReplacingStep { placed, saved };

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
        // Runs as a media replacement reaches each of its last steps; tests stop it there.
        std::function<void(ReplacingStep)> replacingStep;
    };

    enum class StoreError { itemMissing };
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

    const CaptureFiles& files() const { return files_; }
    // Adding, and the launch steps that take in what a crash or a quit left.
    CaptureIntake& intake() { return *intake_; }
    const QList<CaptureItem>& items() const { return items_; }
    std::optional<CaptureItem> item(const QUuid& id) const;

    // Writes the index from the records; false when it could not be written. A failure is
    // logged, shown once per streak, and the next change or saveIfPending() tries again.
    bool save();
    // Whether the index on disk lags behind the records after a failed save.
    bool hasUnsavedChanges() const { return index_.saveFailing(); }
    // Writes the index when a save failed since the last good one; true when it is up to date.
    bool saveIfPending();

    // Records whose files are in place. A finished record for a file its maker already wrote into
    // the captures folder; several at once take one save and one post.
    void append(const CaptureItem& item);
    void append(const QList<CaptureItem>& items);
    // Records whose index entries are written apart, with their files or once their copies are on
    // the disk: listed with one post each, without a save.
    void appendWithoutSaving(const QList<CaptureItem>& items);
    // Takes records out again with their files and sidecars: copies that never reached the disk.
    void withdraw(const QSet<QUuid>& ids);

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
    // At launch, before the clean-up: finishes the media replacements a quit or a crash cut short
    // once their new files were in place, so neither the new file nor the old one comes back as a
    // capture of its own.
    void finishReplacements();
    // Writes the trim document of a capture atomically; why not when it could not be (an invalid
    // argument for a document that holds a time that is not a number).
    Expected<void, SystemError> writeTrimDocument(const CaptureItem& item, const TrimDocument& document) const;
    // Writes a video capture's poster; false, writing nothing, for a null picture or a failed write.
    bool writePoster(const CaptureItem& item, const QImage& poster) const;
    // Posters written after their records were listed: their pictures are made again.
    void postersDidChange(const QList<QUuid>& ids);

    // The picture of a capture, made once and cached; none when none can be made.
    std::optional<QImage> thumbnail(const CaptureItem& item);
    // The picture already made for a capture, without making one.
    std::optional<QImage> cachedThumbnail(const QUuid& id) const;

protected:
    void postStoreDidChange();
    QDateTime now() const { return environment_.now(); }
    NotificationCenter& notifications() const;

    QList<CaptureItem> items_;
    QList<QUuid> closedOrder_;

private:
    static Environment withMessages(Environment environment);
    void closeWithoutSaving(const QUuid& id, const Date& at);
    // Takes the matching records out of the list, removing their files and sidecars.
    void removeRecords(const std::function<bool(const CaptureItem&)>& matching);
    void removeSidecars(const CaptureItem& item);
    void dropThumbnail(const QUuid& id) { thumbnails_.remove(id); }
    Trash& trash() const;
    Expected<bool, FileError> preserveOriginalVideo(const CaptureItem& item);
    void postItemDidUpdate(const QUuid& id);
    static bool writeReplacementNote(const QString& note, const CaptureItem& after, const QString& replaces,
                                     const QString& from);
    void reachedStep(ReplacingStep step) const;
    std::optional<QImage> makeThumbnail(const CaptureItem& item) const;

    Environment environment_;
    CaptureFiles files_;
    CaptureIndexFile index_;
    std::unique_ptr<CaptureIntake> intake_;
    QCache<QUuid, QImage> thumbnails_{kThumbnailCacheBytes};
};

} // namespace kivano
