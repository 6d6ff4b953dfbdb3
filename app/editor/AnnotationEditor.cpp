/*
 * Runs the life of an editor window, from opening a capture to committing the edit and closing.
 * Saving, copying, dragging out and answering "save" on close all go through commit(), and go no
 * further when it fails. The window keeps only the capture's id and looks the item up again when
 * needed, since it may have left the store meanwhile. isDirty_ decides whether closing asks a
 * question, and closed_ keeps the closing work from running twice.
 */
#include "app/editor/AnnotationEditor.h"

#include "app/services/ActiveScreen.h"
#include "app/services/EditorRegistry.h"
#include "app/store/CaptureStore.h"
#include "core/editor/EditorStyle.h"
#include "platform/imageio/ImageWriter.h"
#include "platform/pasteboard/Clipboard.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace kivano {

namespace {

const QString kWarning = QStringLiteral("exclamationmark.triangle.fill");

// X11 activates windows asynchronously: wait a little for the window manager's answer. The
// events handled meanwhile may close the window and delete it: false then.
bool becameActive(const QPointer<QWidget>& window)
{
    // The loop ends when the window is gone, when it is active or after 1.5 seconds.
    // processEvents() returns early when nothing is pending, so 20 ms is only an upper limit per
    // round.
    QElapsedTimer timer;
    timer.start();
    while (window && !window->isActiveWindow() && timer.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window && window->isActiveWindow();
}

EditDocument documentAt(const QString& path)
{
    // A file that cannot be opened gives a default document, so a capture without a stored edit
    // opens all the same.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? EditDocument::read(file.readAll()) : EditDocument{};
}

} // namespace

AnnotationEditor::CloseAnswer AnnotationEditor::askWithAlert(AnnotationEditor& editor)
{
    return askToSaveWithAlert(editor, tr("편집한 내용을 저장할까요?"),
                              tr("저장하지 않으면 이번에 그린 내용이 사라집니다."));
}

bool AnnotationEditor::open(const Services& s, const QUuid& id, std::function<void()> onClose)
{
    if (QPointer editor = qobject_cast<AnnotationEditor*>(s.editors->raise(id))) {
        // onClose is stored only when open() returns true. On false the window may still be there,
        // with the callback it had before.
        if (!becameActive(editor.get()))
            return false;
        editor->onClose_ = std::move(onClose);
        return true;
    }
    // An opened image still on its way to the disk settles first: an edit is never written
    // under a sync whose failure would take the file away.
    s.store->intake().waitForSyncs();
    const auto item = s.store->item(id);
    if (!item)
        return false;
    CaptureEditing editing(*s.store);
    const QString original = editing.originalPath(*item);
    // A preserved original is preferred, because the stored marks are drawn again on top; the
    // capture's own file may already have them in its pixels.
    const QImage base = ImageWriter::loadImage(QFile::exists(original) ? original : s.store->files().fileURL(*item));
    if (base.isNull()) {
        s.toast(tr("이미지를 열지 못했습니다"), kWarning, 1.6);
        return false;
    }
    const QPointer editor = new AnnotationEditor(s, *item, base, documentAt(editing.documentPath(*item)));
    s.show(id, editor);
    editor->canvas_->setFocus(Qt::OtherFocusReason);
    if (!becameActive(editor.get()))
        return false;
    editor->onClose_ = std::move(onClose);
    return true;
}

AnnotationEditor::AnnotationEditor(const Services& services, const CaptureItem& item, const QImage& base,
                                   const EditDocument& document)
    : services_(services)
    , itemID_(item.id)
    , imageScale_(item.scale >= 2 ? double(item.scale) : 1.0)
{
    // Closing this window must not end the program, even when it is the last one open.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Qt shows its modified sign where "[*]" stands, so setWindowModified() depends on it.
    setWindowTitle(tr("편집 · %1").arg(item.fileName) + QStringLiteral("[*]"));
    canvas_ = new AnnotationCanvas(base, imageScale_, document.annotations, this);
    canvas_->setBackground(document.background);
    screen_ = ActiveScreen::shared().screen();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolbar());
    layout->addWidget(canvas_, 1);
    const QRect visible = screen_ ? screen_->availableGeometry() : QRect(0, 0, 1280, 800);
    resize(EditorStyle::contentSize(base.size(), imageScale_, document.background, visible.size()));
    move(visible.center() - rect().center());
    fitToolbar();
    // The callbacks are attached after the stored document is in the canvas, so loading it cannot
    // mark the window as changed.
    canvas_->onChange = [this] { setDirty(true); };
    canvas_->onToolShortcut = [this](AnnotationTool tool) { selectTool(tool); };
    canvas_->onCommand = [this](AnnotationCanvas::Command command) {
        if (command == AnnotationCanvas::Command::copy)
            copyAndClose();
        else
            saveAndClose();
    };
    restoreLastStyle();
    loadWallpaperIfNeeded();
}

void AnnotationEditor::setDirty(bool dirty)
{
    isDirty_ = dirty;
    setWindowModified(dirty);
}

bool AnnotationEditor::commit()
{
    // Text still in an open field becomes a mark first; otherwise it would be missing from the
    // document built below.
    canvas_->commitTextEditing();
    Services& s = services();
    const auto item = s.store->item(itemID_);
    if (!item)
        return false;
    CaptureEditing editing(*s.store, s.writers);
    // The original is kept before apply() writes the edit. If that fails nothing is written, and
    // the window stays open with its unsaved state.
    if (const auto error = editing.preserveOriginal(*item)) {
        s.toast(tr("원본을 보관하지 못했습니다: %1").arg(*error), kWarning, 3);
        return false;
    }
    const EditDocument document{canvas_->annotations(), canvas_->background()};
    // The canvas renderer's base: the opened image, already in the form the renderer draws on.
    if (!editing.apply(document, *item, canvas_->renderer().base(), canvas_->wallpaper())) {
        s.toast(tr("편집한 이미지를 저장하지 못했습니다"), kWarning, 3);
        return false;
    }
    setDirty(false);
    return true;
}

void AnnotationEditor::saveAndClose()
{
    if (!commit())
        return;
    services().toast(tr("편집 내용을 저장했습니다"), QStringLiteral("checkmark.circle.fill"), 1.6);
    // commit() has cleared isDirty_, so this close asks nothing.
    close();
}

void AnnotationEditor::copyAndClose()
{
    if (!commit())
        return;
    Services& s = services();
    const auto item = s.store->item(itemID_);
    if (!item)
        return;
    const QString path = s.store->files().fileURL(*item);
    QFile file(path);
    // The copied bytes come from the file just committed, so they include the marks. If it cannot
    // be read, the clipboard gets the file reference alone.
    if (file.open(QIODevice::ReadOnly))
        Clipboard::copyImageFile(QUrl::fromLocalFile(path), file.readAll());
    else
        Clipboard::copyFiles({QUrl::fromLocalFile(path)});
    s.toast(tr("편집한 이미지를 복사했습니다"), QStringLiteral("doc.on.doc.fill"), 1.6);
    close();
}

std::optional<DragSourceEditor::DraggedFile> AnnotationEditor::fileForDragging()
{
    // The edit is committed before the drag gets its file, so the dropped file shows the current
    // marks. No file is returned when that fails or the capture is gone.
    if (!commit())
        return std::nullopt;
    CaptureStore& store = *services().store;
    const auto item = store.item(itemID_);
    if (!item)
        return std::nullopt;
    return DraggedFile{store.files().fileURL(*item), store.thumbnail(*item).value_or(QImage())};
}

void AnnotationEditor::didDropFile()
{
    services().didDrop(itemID_);
    close();
}

void AnnotationEditor::closeEvent(QCloseEvent* event)
{
    if (!closed_ && !shouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    if (!closed_)
        didClose();
}

bool AnnotationEditor::shouldClose()
{
    // Open text counts as a change: turning it into a mark sets isDirty_ through onChange, so this
    // has to come before the test.
    canvas_->commitTextEditing();
    if (!isDirty_)
        return true;
    switch (services().askToSave(*this)) {
    case CloseAnswer::save:
        // A failed save returns false and so keeps the window open.
        return commit();
    case CloseAnswer::discard:
        return true;
    case CloseAnswer::cancel:
        break;
    }
    return false;
}

void AnnotationEditor::didClose()
{
    // Set before the callback, so a close event it causes is accepted without a second question or
    // report.
    closed_ = true;
    services().didClose(itemID_, this, onClose_);
    // Deletion waits for the event loop, because closeEvent() of this object is still running.
    deleteLater();
}

} // namespace kivano
