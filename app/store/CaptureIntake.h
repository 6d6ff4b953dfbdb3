#pragma once

#include "app/store/CaptureFiles.h"
#include "app/store/CaptureIndex.h"
#include "core/capture/ImageImport.h"
#include "core/foundation/Date.h"
#include "core/foundation/Expected.h"
#include "core/store/CaptureItem.h"
#include "core/store/ClipboardContent.h"
#include "platform/pasteboard/Clipboard.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QMimeData;

namespace kivano {

class CaptureIndexFile;
class CaptureStore;
class MediaCalls;
class SerialQueue;

// How captures come into the store: a file written into the captures folder, images opened,
// pasted or dropped, clipboard offers, and at launch what a crash or a quit left behind. Each
// new record goes to the store's list; the files go where the store's files say.
class CaptureIntake {
public:
    // What the intake reaches outside the store.
    struct Environment {
        std::function<QDateTime()> now;
        std::function<QUuid()> makeId;
        CaptureIndex::FileOps fileOps;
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

    // Why adding from outside data failed: the first error on the road taken.
    using AddError = std::variant<Clipboard::InputError, ClipboardContent::ContentError, ImageImport::Failure, FileError>;
    using AddDone = std::function<void(const Expected<CaptureItem, AddError>&)>;

    CaptureIntake(CaptureStore& store, const CaptureFiles& files, CaptureIndexFile& index, Environment environment);
    ~CaptureIntake();

    // A file already in the captures folder; none when it is not a readable image.
    std::optional<CaptureItem> add(const QString& fileAt, const std::optional<QString>& sourceApp);
    // An image file from anywhere, copied into the store.
    Expected<CaptureItem, ImageImport::Failure> importFile(const QString& path, const std::optional<QString>& sourceApp,
                                                           bool keepsNames);
    // Image files from anywhere, copied into the store, one answer each. The copies are in place
    // and listed at once; they are synced to the disk in the background, and the index names
    // their records only once that is done (one write for the batch). A failed sync takes them
    // out again, removes their files and tells the user.
    QList<Expected<CaptureItem, ImageImport::Failure>> importFiles(const QStringList& paths,
                                                                   const std::optional<QString>& sourceApp,
                                                                   bool keepsNames);
    Expected<CaptureItem, AddError> addImageData(const QByteArray& data, const QString& ext,
                                                 const std::optional<QString>& sourceApp);
    // Image data as pasted or dropped: read on the GUI thread, decoded and encoded as PNG on the
    // import queue, then added; `done` gets the result on the GUI thread.
    void addPastedImage(const QByteArray& data, const std::optional<QString>& sourceApp, AddDone done);
    // Files, else an image, else a link or text from a clipboard offer. An image is added as
    // addPastedImage() adds it; anything else is added, and `done` called, before this returns.
    void addFromPasteboard(const QMimeData& pasteboard, const AddDone& done);
    // Blocks until every imported copy still being synced is on the disk (or failed) and every
    // pasted image is encoded, then settles those records as the background work would: for
    // quitting, and before anything that touches such a record's file.
    void waitForSyncs();
    // The records the index may name: all but those whose copies are not yet on the disk.
    QList<CaptureItem> indexedItems() const;

    // At launch. Leftover trim, mixdown, staging and write temporaries of the store; the names
    // left in the captures folder are kept for the adoption that follows.
    void removeTemporaryFiles();
    // Removes the entries of each place whose names begin with one of its prefixes.
    static void removeTemporaryEntries(const QList<TemporaryPlace>& places);
    // The screen-capture tool's files that a quit or a crash left in its staging folder: each
    // complete picture moves into the captures folder for the adoption that follows; the rest is
    // removed.
    void moveInToolShots();
    // Capture files that no record names, after a crash or a quit between writing and indexing:
    // an empty one (a name reserved for a write that never happened) is removed, a complete image,
    // a movie whose first frame reads or a GIF comes back as a closed capture dated by its file.
    // `held` names files that a recovery still running will index; movies and GIFs are read
    // through `media`. Before the first prune.
    void adoptUnindexedCaptures(MediaCalls& media, const QStringList& held = {});
    // Whether the file is an image that was written to its end.
    static bool isWholeImage(const QString& path);

private:
    QList<TemporaryPlace> temporaryPlaces() const;
    CaptureItem newRecord(const QString& fileName, const Date& createdAt, std::pair<qint64, qint64> pixelSize,
                          qint64 scale, const std::optional<QString>& sourceApp);
    Expected<CaptureItem, AddError> addThroughIndex(const CaptureItem& item, const QByteArray& data);
    Expected<CaptureItem, AddError> addContent(const ClipboardContent& content, const QString& sourceApp);
    Expected<CaptureIndex::Copy, ImageImport::Failure> checkedImport(const QString& path,
                                                                     const std::optional<QString>& sourceApp,
                                                                     bool keepsNames, QSet<QString>& taken);
    Expected<CaptureItem, AddError> addFiles(const QList<QUrl>& files, const QString& sourceApp);
    std::optional<CaptureItem> adoptedRecord(MediaCalls& media, const QString& name, const Date& adoptedAt);
    std::optional<CaptureItem> adoptedMovie(MediaCalls& media, const QString& name, const Date& createdAt);
    QUuid adoptedMovieId(const QString& name) const;

    struct ImportSync;
    void syncImports(const QList<CaptureItem>& records);
    void finishSync(const std::shared_ptr<ImportSync>& sync);
    void dropImports(const ImportSync& sync);
    struct PastedImage;
    void finishPaste(const std::shared_ptr<PastedImage>& paste);
    SerialQueue& importQueue();

    CaptureStore& store_;
    const CaptureFiles& files_;
    CaptureIndexFile& index_;
    Environment environment_;
    // The captures folder's names as the launch's clean-up left them, with the pictures taken in
    // since: the adoption that follows reads them instead of listing the folder again.
    std::optional<QStringList> capturesLeftAtLaunch_;
    QSet<QUuid> unsynced_;
    QList<std::shared_ptr<ImportSync>> pendingSyncs_;
    QList<std::shared_ptr<PastedImage>> pendingPastes_;
    std::unique_ptr<SerialQueue> syncQueue_; // made with the first import or paste
};

} // namespace kivano
