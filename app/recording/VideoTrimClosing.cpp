/*
 * Decides when the trim window may close and hands the saved file to the clipboard or a drag.
 * Requests to close meet in closeEvent(), which asks shouldClose() unless the close is direct, and
 * ends in willClose(). A request that comes during a save is kept in `pendingClose_` instead of
 * closing the window.
 */
#include "app/recording/VideoTrimEditor.h"

#include "app/store/CaptureStore.h"
#include "platform/media/MoviePlayer.h"
#include "platform/pasteboard/Clipboard.h"

#include <QCloseEvent>
#include <QFile>
#include <QPointer>
#include <QUrl>

namespace kivano {

namespace {

const QString kWaiting = QStringLiteral("hourglass");

} // namespace

void VideoTrimEditor::closeWithoutAsking()
{
    if (isSaving()) {
        pendingClose_ = PendingClose::discard;
        services().toast(tr("저장이 끝나면 닫습니다"), kWaiting, 1.6);
        return;
    }
    // Makes closeEvent() skip shouldClose(), so unsaved changes are dropped without a question.
    closesDirectly_ = true;
    close();
}

// True when this call closed the window. It does not wait for a running save: closing cancels it.
bool VideoTrimEditor::closeIfDeleted()
{
    if (isClosing_ || services().store->item(itemID_))
        return false;
    services().toast(tr("캡처가 지워져 다듬기 창을 닫았습니다"), QStringLiteral("trash"), 2.5);
    closesDirectly_ = true;
    close();
    return true;
}

void VideoTrimEditor::closeEvent(QCloseEvent* event)
{
    // Once closing has begun, further close events are ignored, so willClose() runs only once.
    if (isClosing_ || (!closesDirectly_ && !shouldClose())) {
        event->ignore();
        return;
    }
    event->accept();
    willClose();
}

bool VideoTrimEditor::shouldClose()
{
    if (isSaving()) {
        // A discard asked for earlier is stronger and is not turned back into a question.
        if (pendingClose_ != PendingClose::discard)
            pendingClose_ = PendingClose::ask;
        services().toast(tr("저장이 끝나면 닫습니다"), kWaiting, 1.6);
        return false;
    }
    if (!hasUnsavedChanges())
        return true;
    switch (services().askToSave(*this)) {
    case CloseAnswer::save:
        // This close is refused, since the save has to run first.
        saveAndClose();
        return false;
    case CloseAnswer::discard:
        return true;
    case CloseAnswer::cancel:
        break;
    }
    return false;
}

void VideoTrimEditor::willClose()
{
    isClosing_ = true;
    // Raises the stop flags of a running save and estimate; a null flag means there is none.
    for (const auto& cancel : {saveCancel_, estimateCancel_}) {
        if (cancel)
            cancel->store(true);
    }
    estimateDelay_.stop();
    pendingEstimate_ = nullptr;
    waitingForExport_.clear();
    pendingClose_.reset();
    QObject::disconnect(storeObserver_);
    player_->pause();
    services().didClose(itemID_, this);
    // Deleted later because this still runs inside the window's own close event.
    deleteLater();
}

void VideoTrimEditor::copyAndClose()
{
    QPointer<VideoTrimEditor> self(this);
    commit([self](bool ok) {
        if (!self)
            return;
        if (!ok || !self->services().store->item(self->itemID_)) {
            self->resumeTrimmingIfNeeded();
            return;
        }
        // The range was changed during the save, so the file no longer matches what is shown. The
        // window stays open, unless a discard is waiting: then the saved file is copied and those
        // changes are dropped.
        if (self->hasUnsavedChanges() && self->pendingClose_ != PendingClose::discard) {
            self->services().toast(tr("저장했지만, 그 사이 구간이 바뀌어 복사하지 않았습니다"),
                                   QStringLiteral("exclamationmark.triangle.fill"), 3);
            self->resumeTrimmingIfNeeded();
            return;
        }
        self->copySavedFile();
        self->services().toast(tr("클립보드에 복사했습니다"), QStringLiteral("doc.on.doc.fill"), 1.6);
        self->closeWithoutAsking();
    });
}

// A GIF goes with its bytes, so image programs can paste it; a video as a file.
void VideoTrimEditor::copySavedFile()
{
    Services& s = services();
    // The caller makes sure the item is still in the store, as copyAndClose() does just before.
    const auto item = s.store->item(itemID_);
    const QString path = s.store->files().fileURL(*item);
    const QUrl url = QUrl::fromLocalFile(path);
    QFile file(path);
    // A GIF that cannot be opened is copied as a file, like a video.
    if (item->kind() == CaptureItem::Kind::gif && file.open(QIODevice::ReadOnly))
        Clipboard::copyImageFile(url, file.readAll(), *s.clipboard);
    else
        Clipboard::copyFiles({url}, *s.clipboard);
}

std::optional<DragSourceEditor::DraggedFile> VideoTrimEditor::fileForDragging()
{
    if (isSaving())
        return std::nullopt;
    if (!hasUnsavedChanges()) {
        CaptureStore& store = *services().store;
        const auto item = store.item(itemID_);
        if (!item)
            return std::nullopt;
        return DraggedFile{store.files().fileURL(*item), store.thumbnail(*item).value_or(QImage())};
    }
    // The drag that finds changes stores them; the next one carries the saved file.
    if (currentDocument() != failedDocument_)
        commit([](bool) {});
    // This drag carries nothing. A document whose save already failed is not tried again until it
    // changes.
    return std::nullopt;
}

void VideoTrimEditor::didDropFile()
{
    services().didDrop(itemID_);
    closeWithoutAsking();
}

} // namespace kivano
