/*
 * Writes the trimmed movie over its capture, one save at a time. commit takes the current
 * document, startSave fixes its inputs in a Save, and a worker copies or exports to a temporary
 * file. Back on the application's thread, saveDidEnd hands that file to the store or deletes it,
 * and exportDidFinish unlocks the window and runs the callers' completions. saveCancel_ is both
 * the running save's cancel flag and the mark that one is running. A close left pending during a
 * save is settled at its end.
 */
#include "app/recording/VideoTrimEditor.h"

#include "app/store/CaptureStore.h"
#include "app/widgets/SegmentedControl.h"
#include "platform/files/SafeCopy.h"
#include "platform/log/Log.h"
#include "platform/module/MediaCalls.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <cmath>
#include <limits>

namespace kivano {

namespace {

const QString kWarning = QStringLiteral("exclamationmark.triangle.fill");
const QString kSaved = QStringLiteral("checkmark.circle.fill");

VideoTrimEditor::ExportResult failure(const QString& reason)
{
    VideoExporter::ExportError error;
    error.reason = reason;
    return unexpected(error);
}

VideoTrimEditor::ExportResult copyWhole(const QString& from, const QString& to, const VideoTrimEditor::SourceInfo& info)
{
    QString error;
    if (SafeCopy::copyRegularFile(from, to, std::numeric_limits<qint64>::max() - 1, &error) != SafeCopy::Result::copied)
        return failure(error);
    return VideoExporter::Output{true, info.size, info.duration};
}

// Pixels per point of the new file: its width over the source's width in points.
qint64 scaleOf(double newWidth, const VideoTrimEditor::SourceInfo& info, qint64 sourceScale)
{
    // A 2880 pixel wide source at scale 2 is 1440 points wide: a new width of 1440 gives 1, 2880
    // gives 2, and 1280 rounds from 0.89 to 1. The lower bounds prevent a division by zero and a
    // scale of 0.
    const double points = std::max(1.0, info.size.width() / double(std::max<qint64>(1, sourceScale)));
    return std::max<qint64>(1, std::llround(newWidth / points));
}

QString describe(const VideoExporter::ExportError& error)
{
    return error.kind == VideoExporter::ExportError::Kind::failed && !error.reason.isEmpty() ? error.reason
                                                                                             : error.description();
}

} // namespace

// What one save works on, fixed when it starts.
struct VideoTrimEditor::Save {
    TrimDocument document;
    bool copies = false;
    QString source;
    QString temporary;
    SourceInfo info;
    CaptureStore* store = nullptr;
    std::shared_ptr<std::atomic<bool>> cancelled;
    std::function<void(bool)> completion;
};

void VideoTrimEditor::commit(std::function<void(bool)> completion)
{
    if (isSaving()) {
        QPointer<VideoTrimEditor> self(this);
        // Commits again once the running save has succeeded, so it saves what the window holds
        // then, and completes with true at once if nothing changed. If the running save failed,
        // this one fails too without a try.
        waitingForExport_.append([self, completion](bool ok) {
            if (!self || self->isClosing_)
                return;
            if (ok)
                self->commit(completion);
            else
                completion(false);
        });
        return;
    }
    if (!hasUnsavedChanges()) {
        completion(true);
        return;
    }
    const TrimDocument document = currentDocument();
    if (!info_ || !services().store->item(itemID_)) {
        closeIfDeleted();
        completion(false);
        return;
    }
    startSave(document, std::move(completion));
}

void VideoTrimEditor::startSave(const TrimDocument& document, std::function<void(bool)> completion)
{
    Services& s = services();
    const bool gif = document.options.format == ExportOptions::Format::gif;
    Save save;
    save.document = document;
    save.copies = TrimRange::savesByCopy(document, info_->hasAudio);
    save.source = sourceURL_;
    save.temporary = s.store->files().trimmedExport(gif ? QStringLiteral("gif") : QStringLiteral("mp4"));
    save.info = *info_;
    save.store = s.store;
    save.cancelled = std::make_shared<std::atomic<bool>>(false);
    save.completion = std::move(completion);
    saveCancel_ = save.cancelled;
    setExporting(true);

    QPointer<VideoTrimEditor> self(this);
    MediaCalls* media = s.media;
    // save is captured by value, so the worker has its own copy and reads no member of the window;
    // the flag it shares with saveCancel_ is how the window cancels it.
    QThreadPool::globalInstance()->start([self, save, media] {
        ExportResult result = failure({});
        if (save.copies) {
            result = copyWhole(save.source, save.temporary, save.info);
        } else {
            VideoExporter::Request request;
            request.from = save.source;
            request.start = save.document.start;
            request.end = save.document.end.value_or(save.info.duration);
            request.options = save.document.options;
            request.sourceScale = save.document.sourceScale;
            request.to = save.temporary;
            request.cancelled = save.cancelled.get();
            request.progress = [self](double fraction) {
                QMetaObject::invokeMethod(qApp, [self, fraction] {
                    // A report queued before the end may arrive after it; isSaving then keeps it
                    // from moving the reset bar.
                    if (self && self->isSaving())
                        self->progressBar_->setValue(int(std::lround(fraction * self->progressBar_->maximum())));
                }, Qt::QueuedConnection);
            };
            result = media->exportMovie(request);
        }
        std::optional<QImage> poster;
        // Only an MP4 gets a poster, taken from the new file and not the source so that it belongs
        // to the trimmed movie. A picture that cannot be read does not fail the save.
        if (result && save.document.options.format == ExportOptions::Format::mp4) {
            if (QImage first = media->posterFrame(save.temporary); !first.isNull())
                poster = first;
        }
        QMetaObject::invokeMethod(qApp, [self, save, result, poster] {
            if (self)
                self->saveDidEnd(save, result, poster);
            else
                QFile::remove(save.temporary); // the window is gone: nothing replaces the capture
        }, Qt::QueuedConnection);
    });
}

void VideoTrimEditor::saveDidEnd(const Save& save, ExportResult result, const std::optional<QImage>& poster)
{
    // A closing window counts as cancelled even if the export itself finished: its file is removed
    // and no message is shown.
    const bool cancelled = save.cancelled->load() || isClosing_;
    const auto item = save.store->item(itemID_);
    bool ok = false;
    if (result && !cancelled && item) {
        const TrimDocument& d = save.document;
        const QSizeF size = result->pixelSize;
        const auto error = save.store->replaceMedia(itemID_, save.temporary, d, size,
                                                    scaleOf(size.width(), save.info, d.sourceScale),
                                                    result->duration, poster);
        if (!error) {
            ok = true;
            qCInfo(Log::capture()).noquote()
                << QString::asprintf("trimmed %s %f-%f %s %lldx%lld", qPrintable(itemID_.toString(QUuid::WithoutBraces).toUpper()),
                                     d.start, d.end.value_or(-1.0),
                                     d.options.format == ExportOptions::Format::gif ? "gif" : "mp4",
                                     qint64(size.width()), qint64(size.height()));
            // saved_ takes the document fixed at the start, not the current one, so a range moved
            // during the export remains an unsaved change.
            saved_ = d;
            cardMatchesSaved_ = true;
            // The capture file now holds the trimmed movie, so further saves must read the kept
            // original, on which the range is measured.
            sourceURL_ = save.store->files().originalMovie(item->id);
        } else if (const auto* file = std::get_if<FileError>(&*error)) {
            result = failure(file->description);
        }
    }
    if (!ok) {
        QFile::remove(save.temporary);
        const bool gone = !save.store->item(itemID_);
        if (!cancelled && !gone && !result) {
            const QString reason = describe(result.error());
            qCCritical(Log::capture()).noquote() << "trim export failed:" << reason;
            services().toast(tr("내보내지 못했습니다: %1").arg(reason), kWarning, 3);
            failedDocument_ = save.document;
        }
    }
    exportDidFinish(ok, save.completion);
}

void VideoTrimEditor::exportDidFinish(bool ok, const std::function<void(bool)>& completion)
{
    // Must precede setExporting(false): that calls updateControls, which keeps the sound control
    // disabled as long as isSaving is true.
    saveCancel_.reset();
    setExporting(false);
    updateState();
    // The list is emptied before the handlers run, because a handler may commit again and start a
    // save, and later ones then join a new list.
    const QList<std::function<void(bool)>> waiting = std::exchange(waitingForExport_, {});
    completion(ok);
    for (const auto& handler : waiting)
        handler(ok);
    // The callbacks may have closed the window or started the next save, so the state is checked
    // anew; a pending close then waits for that save's end. After a failure the pending close is
    // dropped and the window stays open with its edits.
    if (!isClosing_ && !isSaving() && !closeIfDeleted()) {
        if (ok) {
            handlePendingClose();
        } else {
            pendingClose_.reset();
            resumeTrimmingIfNeeded();
        }
    }
    services().editorsDidChange();
}

void VideoTrimEditor::handlePendingClose()
{
    const std::optional<PendingClose> pending = std::exchange(pendingClose_, std::nullopt);
    if (!pending)
        return;
    if (pending == PendingClose::discard || !hasUnsavedChanges()) {
        services().toast(tr("다듬은 내용을 저장했습니다"), kSaved, 1.6);
        closeWithoutAsking();
        return;
    }
    asksAfterExport_ = true;
    QPointer<VideoTrimEditor> self(this);
    // Queued so that close runs after exportDidFinish has returned. asksAfterExport_ stays true
    // until close comes back, and since close may destroy the window, self is tested again after
    // it.
    QMetaObject::invokeMethod(this, [self] {
        if (!self)
            return;
        self->close();
        if (!self)
            return;
        self->asksAfterExport_ = false;
        self->services().editorsDidChange();
    }, Qt::QueuedConnection);
}

void VideoTrimEditor::setExporting(bool locked)
{
    for (SegmentedControl* control : {formatControl_, sizeControl_, soundControl_, fpsControl_, widthControl_})
        control->setEnabled(!locked);
    // The controls were just enabled alike; updateControls turns the sound control off again for a
    // silent movie. The revert button gets its proper state from updateState, which
    // exportDidFinish calls next.
    if (!locked)
        updateControls();
    for (QPushButton* button : {copyButton_, saveButton_, revertButton_})
        button->setEnabled(!locked);
    progressBar_->setValue(0);
    progressBar_->setVisible(locked);
    infoLabel_->setVisible(!locked);
}

void VideoTrimEditor::saveAndClose()
{
    // During a save the request goes through commit even without changes, so that it waits for the
    // save's end.
    if (!hasUnsavedChanges() && !isSaving()) {
        closeWithoutAsking();
        return;
    }
    QPointer<VideoTrimEditor> self(this);
    commit([self](bool ok) {
        if (!self)
            return;
        if (!ok) {
            self->resumeTrimmingIfNeeded();
        } else if (!self->hasUnsavedChanges() || self->pendingClose_ == PendingClose::discard) {
            self->services().toast(tr("다듬은 내용을 저장했습니다"), kSaved, 1.6);
            self->closeWithoutAsking();
        } else {
            self->services().toast(tr("저장했지만, 그 사이 바꾼 구간은 아직 저장하지 않았습니다"), kWarning, 3);
            self->resumeTrimmingIfNeeded();
        }
    });
}

} // namespace kivano
