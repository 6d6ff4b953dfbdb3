/*
 * Replaces a capture's media after a trim and refreshes records when their image or poster
 * changes. replaceMedia() reads the old trim document, keeps the original video, writes the new
 * document and a note, and then moves the new file in. A failure up to that move leaves the
 * earlier files as they were or rolls them back. After the move it goes forward through record,
 * poster, thumbnail, index, old file and note, and finishReplacements() can complete the work from
 * the note if it is cut short.
 */
#include "app/store/CaptureStore.h"

#include "core/capture/ImageImport.h"
#include "platform/files/RegularFile.h"
#include "platform/files/SafeCopy.h"
#include "platform/files/SafeFile.h"
#include "platform/imageio/EditedImageEncoder.h"
#include "platform/imageio/ImageSource.h"
#include "platform/notifications/NotificationCenter.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kivano {

namespace {

// Whole-number part of a size from the trim editor; a value that is not a finite number in
// range keeps the field as it was.
qint64 wholePixels(double value, qint64 current)
{
    // The bound lies below 2^53 (about 9.007e15), where a double still holds whole numbers
    // exactly, and it keeps the conversion to qint64 defined. 1919.8 becomes 1919, while NaN,
    // infinity or 1e16 give back the current value.
    return std::isfinite(value) && std::abs(value) < 9.0e15 ? qint64(std::trunc(value)) : current;
}

// What the files looked like before a media replacement, to put back when it fails.
struct RollBack {
    QString documentPath;
    // Empty means that there was no document before, so run() removes the new one instead of
    // writing the old one back.
    std::optional<QByteArray> document;
    // Set only when this replacement made the copy; an original kept by an earlier trim must
    // survive the roll-back.
    QString copiedOriginal;

    void run() const
    {
        if (document)
            SafeFile::atomicWrite(documentPath, *document);
        else
            QFile::remove(documentPath);
        if (!copiedOriginal.isEmpty())
            QFile::remove(copiedOriginal);
    }
};

// Far beyond any trim document.
constexpr qint64 kDocumentMaxBytes = 64 * 1024 * 1024;

// The document's bytes, none when there is no document, or an error when one is there but
// cannot be read: the roll-back could then not put it back.
Expected<std::optional<QByteArray>, FileError> readIfPresent(const QString& path)
{
    auto bytes = RegularFile::read(path, kDocumentMaxBytes);
    if (!bytes && bytes.error() == std::errc::no_such_file_or_directory)
        return std::optional<QByteArray>();
    // A document over the limit counts as an error and not as absent, because treating it as
    // absent would make the roll-back delete it.
    if (!bytes || bytes->size() > kDocumentMaxBytes)
        return unexpected(FileError{QStringLiteral("cannot read the trim document: ")
                                    + (bytes ? QStringLiteral("too large") : bytes.error().text())});
    return std::optional<QByteArray>(std::move(*bytes));
}

} // namespace

bool CaptureStore::canTrim(const CaptureItem& item) const
{
    switch (item.kind()) {
    case CaptureItem::Kind::video: return true;
    // A GIF can be trimmed only while the movie it was made from is still kept.
    case CaptureItem::Kind::gif: return QFileInfo::exists(files_.originalMovie(item.id));
    default: return false;
    }
}

// An unknown id or an unchanged scale returns early, so repeated calls do not rewrite the index.
void CaptureStore::noteOriginalKept(const QUuid& id, qint64 scale)
{
    auto found = std::find_if(items_.begin(), items_.end(), [&](const CaptureItem& item) { return item.id == id; });
    if (found == items_.end() || found->originalScale == scale)
        return;
    found->originalScale = scale;
    save();
    postStoreDidChange();
}

Expected<bool, FileError> CaptureStore::preserveOriginalVideo(const CaptureItem& item)
{
    const QString original = files_.originalMovie(item.id);
    // An existing original is left alone, so after several trims it is still the first video.
    // exists() follows links and reports a broken one as missing, which is why the link is tested
    // separately. False here means that nothing was copied, not that something failed.
    if (item.kind() != CaptureItem::Kind::video || QFileInfo::exists(original) || QFileInfo(original).isSymLink())
        return false;
    QString error;
    const auto result =
        SafeCopy::copyRegularFile(files_.fileURL(item), original, std::numeric_limits<qint64>::max() - 1, &error);
    if (result != SafeCopy::Result::copied)
        return unexpected(FileError{QStringLiteral("cannot keep the original video: ") + error});
    return true;
}

std::optional<CaptureStore::MediaError> CaptureStore::replaceMedia(const QUuid& id, const QString& newFile,
                                                                   const TrimDocument& document, QSizeF pixelSize,
                                                                   qint64 scale, double duration,
                                                                   const std::optional<QImage>& poster)
{
    intake_->waitForSyncs();
    auto found = std::find_if(items_.begin(), items_.end(), [&](const CaptureItem& item) { return item.id == id; });
    if (found == items_.end())
        return StoreError::itemMissing;
    const std::optional<QByteArray> documentBytes = document.encoded();
    if (!documentBytes)
        return FileError{QStringLiteral("the trim document holds a time that is not a number")};
    // The copy keeps the old name, size and revision at hand after *found is overwritten further
    // down.
    const CaptureItem before = *found;
    RollBack rollBack{files_.editDocument(before.id)};
    // The old document has to be read before anything is written, as the roll-back has no other
    // source for it.
    const auto previous = readIfPresent(rollBack.documentPath);
    if (!previous)
        return previous.error();
    rollBack.document = *previous;

    const auto kept = preserveOriginalVideo(before);
    if (!kept)
        return kept.error();
    if (*kept)
        rollBack.copiedOriginal = files_.originalMovie(before.id);

    if (!SafeFile::atomicWrite(rollBack.documentPath, *documentBytes)) {
        rollBack.run();
        return FileError{QStringLiteral("cannot write the trim document")};
    }

    const QFileInfo current(files_.fileURL(before));
    const QString newExt = QFileInfo(newFile).suffix();
    // With "clip.mp4" as the current file, a new "cut.MP4" counts as the same kind and goes to the
    // path of "clip.mp4". A new "cut.gif" asks freeCapture() for a name built from "clip" and
    // "gif".
    const bool sameKind = newExt.toLower() == current.suffix().toLower();
    const QString target = sameKind ? current.filePath() : files_.freeCapture(current.completeBaseName(), newExt);
    CaptureItem after = before;
    after.fileName = QFileInfo(target).fileName();
    after.pixelWidth = wholePixels(pixelSize.width(), before.pixelWidth);
    after.pixelHeight = wholePixels(pixelSize.height(), before.pixelHeight);
    after.scale = scale < 2 ? 1 : scale;
    after.duration = duration;
    after.originalScale = document.sourceScale;
    // A missing revision counts as 0, so the first replacement gives 1. It has to grow, because
    // finishReplacements() applies a note only when its revision is higher than the record's.
    after.revision = before.revision.value_or(0) + 1;
    const QString note = files_.replacementNote(id);
    // The note must be on disk before the move: a crash between the move and save() would
    // otherwise leave an index that knows nothing of the new file.
    bool placed = writeReplacementNote(note, after, before.fileName, newFile);
    if (placed && sameKind) {
        // Replacing the capture file is the intent here.
        placed = std::rename(QFile::encodeName(newFile).constData(), QFile::encodeName(target).constData()) == 0;
    } else if (placed) {
        // Under a new name nothing may be overwritten, so a file that has taken the name in the
        // meantime makes the replacement fail.
        placed = SafeFile::moveNoReplace(newFile, target).has_value();
    }
    if (!placed) {
        QFile::remove(note);
        rollBack.run();
        return FileError{QStringLiteral("cannot put the new media in place")};
    }
    reachedStep(ReplacingStep::placed);

    *found = after;
    // The id does not change, so the poster path is the same before and after. Without a new
    // poster the old one is removed, as it shows a frame of the replaced media.
    if (poster)
        writePoster(before, *poster);
    else
        QFile::remove(files_.poster(before.id));
    dropThumbnail(id);
    // After a failed save the note stays: the next launch finishes from it whatever index it finds.
    if (save()) {
        reachedStep(ReplacingStep::saved);
        // The old file goes only after the index has been saved with the new name; until then the
        // index on disk still points to it. When the name is unchanged, the rename has already
        // replaced it.
        if (after.fileName != before.fileName)
            QFile::remove(current.filePath());
        QFile::remove(note);
    }
    postStoreDidChange();
    postItemDidUpdate(id);
    return std::nullopt;
}

// Returns false for a null image without touching the poster file, and also when encoding fails.
bool CaptureStore::writePoster(const CaptureItem& item, const QImage& poster) const
{
    return !poster.isNull() && EditedImageEncoder::write(poster, files_.poster(item.id), ImageImport::Types::png, 1);
}

// Cached thumbnails are keyed by id and do not notice a new poster, so each is dropped before its
// update is posted. The store-wide change is posted once, after the loop.
void CaptureStore::postersDidChange(const QList<QUuid>& ids)
{
    for (const QUuid& id : ids) {
        dropThumbnail(id);
        postItemDidUpdate(id);
    }
    postStoreDidChange();
}

Expected<void, SystemError> CaptureStore::writeTrimDocument(const CaptureItem& item, const TrimDocument& document) const
{
    const std::optional<QByteArray> bytes = document.encoded();
    if (!bytes)
        return unexpected(SystemError{int(std::errc::invalid_argument)});
    return SafeFile::atomicWrite(files_.editDocument(item.id), *bytes);
}

void CaptureStore::itemDidChangeImage(const QUuid& id)
{
    intake_->waitForSyncs();
    auto found = std::find_if(items_.begin(), items_.end(), [&](const CaptureItem& item) { return item.id == id; });
    if (found == items_.end())
        return;
    if (const auto source = ImageSource::open(files_.fileURL(*found))) {
        // A size that is not positive leaves the recorded one in place; the width and the height
        // are judged separately.
        if (source->info().pixelWidth > 0)
            found->pixelWidth = source->info().pixelWidth;
        if (source->info().pixelHeight > 0)
            found->pixelHeight = source->info().pixelHeight;
    }
    // The revision and the notifications go ahead even when the file could not be opened as an
    // image.
    found->revision = found->revision.value_or(0) + 1;
    dropThumbnail(id);
    save();
    postStoreDidChange();
    postItemDidUpdate(id);
}

void CaptureStore::postItemDidUpdate(const QUuid& id)
{
    notifications().post(Notifications::storeItemDidUpdate, this, {{QStringLiteral("id"), QVariant::fromValue(id)}});
}

} // namespace kivano
