#include "app/editor/AnnotationEditor.h"

#include "app/capture/WallpaperProvider.h"
#include "app/services/ActiveScreen.h"
#include "app/services/EditorRegistry.h"
#include "app/services/FocusRestorer.h"
#include "app/services/Settings.h"
#include "app/services/Toast.h"
#include "app/shell/QuitGuard.h"
#include "app/stack/HoverShortcuts.h"
#include "app/stack/StackController.h"
#include "app/store/CaptureStore.h"
#include "core/editor/EditorStyle.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/imageio/ImageWriter.h"
#include "platform/pasteboard/Clipboard.h"
#include "platform/screens/Screens.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace kivano {

namespace {

const QString kWarning = QStringLiteral("exclamationmark.triangle.fill");

EditorRegistry& registry()
{
    return EditorRegistry::annotationEditors();
}

// X11 activates windows asynchronously: wait a little for the window manager's answer. The
// events handled meanwhile may close the window and delete it: false then.
bool becameActive(const QPointer<QWidget>& window)
{
    QElapsedTimer timer;
    timer.start();
    while (window && !window->isActiveWindow() && timer.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window && window->isActiveWindow();
}

AnnotationEditor::CloseAnswer askWithAlert(AnnotationEditor& editor)
{
    QMessageBox box(QMessageBox::Warning, AnnotationEditor::tr("편집한 내용을 저장할까요?"),
                    AnnotationEditor::tr("편집한 내용을 저장할까요?"), QMessageBox::NoButton, &editor);
    box.setInformativeText(AnnotationEditor::tr("저장하지 않으면 이번에 그린 내용이 사라집니다."));
    QPushButton* save = box.addButton(AnnotationEditor::tr("저장"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(AnnotationEditor::tr("저장 안 함"), QMessageBox::DestructiveRole);
    box.addButton(AnnotationEditor::tr("취소"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save)
        return AnnotationEditor::CloseAnswer::save;
    return box.clickedButton() == discard ? AnnotationEditor::CloseAnswer::discard : AnnotationEditor::CloseAnswer::cancel;
}

void wallpaperOf(QScreen* qscreen, std::function<void(const QImage&)> done)
{
    for (const Screen& screen : Screens::list()) {
        if (screen.qscreen == qscreen) {
            WallpaperProvider::shared().image(screen, std::move(done));
            return;
        }
    }
    done(QImage());
}

AnnotationEditor::Services standardServices()
{
    AnnotationEditor::Services s;
    s.store = &CaptureStore::shared();
    s.defaults = &UserDefaults::standard();
    s.setEditorOpen = [](bool open) { StackController::shared().setEditorOpen(open); };
    s.focus = &FocusRestorer::shared();
    s.toast = &Toast::show;
    s.loadWallpaper = &wallpaperOf;
    s.askToSave = &askWithAlert;
    s.trimEditorOpen = [] { return EditorRegistry::trimEditors().count() > 0; };
    s.editorsDidChange = [] { QuitGuard::shared().editorsDidChange(); };
    s.willOpen = [] { HoverShortcuts::shared().deactivate(); };
    s.closeAfterUse = [] { return Settings::shared().closeAfterUse(); };
    s.modifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    return s;
}

std::optional<AnnotationEditor::Services>& installed()
{
    static std::optional<AnnotationEditor::Services> services;
    return services;
}

EditDocument documentAt(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? EditDocument::read(file.readAll()) : EditDocument{};
}

} // namespace

void AnnotationEditor::setServices(Services services)
{
    installed() = std::move(services);
}

AnnotationEditor::Services& AnnotationEditor::services()
{
    if (!installed())
        installed() = standardServices();
    return *installed();
}

AnnotationEditor* AnnotationEditor::editorFor(const QUuid& id)
{
    return qobject_cast<AnnotationEditor*>(registry().window(id));
}

QList<QWidget*> AnnotationEditor::windows()
{
    return registry().windows();
}

bool AnnotationEditor::closeAll()
{
    return registry().closeAll();
}

bool AnnotationEditor::open(const QUuid& id, std::function<void()> onClose)
{
    if (QPointer editor = qobject_cast<AnnotationEditor*>(registry().raise(id))) {
        if (!becameActive(editor.get()))
            return false;
        editor->onClose_ = std::move(onClose);
        return true;
    }
    Services& s = services();
    // An opened image still on its way to the disk settles first: an edit is never written
    // under a sync whose failure would take the file away.
    s.store->intake().waitForSyncs();
    const auto item = s.store->item(id);
    if (!item)
        return false;
    CaptureEditing editing(*s.store);
    const QString original = editing.originalPath(*item);
    const QImage base = ImageWriter::loadImage(QFile::exists(original) ? original : s.store->files().fileURL(*item));
    if (base.isNull()) {
        s.toast(tr("이미지를 열지 못했습니다"), kWarning, 1.6);
        return false;
    }
    const QPointer editor = new AnnotationEditor(*item, base, documentAt(editing.documentPath(*item)));
    registry().add(id, editor);
    s.setEditorOpen(true);
    s.willOpen();
    if (s.focus)
        s.focus->rememberFrontmostApp();
    editor->show();
    editor->raise();
    editor->activateWindow();
    editor->canvas_->setFocus(Qt::OtherFocusReason);
    if (!becameActive(editor.get()))
        return false;
    editor->onClose_ = std::move(onClose);
    return true;
}

AnnotationEditor::AnnotationEditor(const CaptureItem& item, const QImage& base, const EditDocument& document)
    : itemID_(item.id)
    , imageScale_(item.scale >= 2 ? double(item.scale) : 1.0)
{
    setAttribute(Qt::WA_QuitOnClose, false);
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
    canvas_->commitTextEditing();
    Services& s = services();
    const auto item = s.store->item(itemID_);
    if (!item)
        return false;
    CaptureEditing editing(*s.store, s.writers);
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
    if (file.open(QIODevice::ReadOnly))
        Clipboard::copyImageFile(QUrl::fromLocalFile(path), file.readAll());
    else
        Clipboard::copyFiles({QUrl::fromLocalFile(path)});
    s.toast(tr("편집한 이미지를 복사했습니다"), QStringLiteral("doc.on.doc.fill"), 1.6);
    close();
}

std::optional<DragSourceEditor::DraggedFile> AnnotationEditor::fileForDragging()
{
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
    Services& s = services();
    if (s.closeAfterUse() && !(s.modifiers() & Qt::AltModifier))
        s.store->close(itemID_);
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
    canvas_->commitTextEditing();
    if (!isDirty_)
        return true;
    switch (services().askToSave(*this)) {
    case CloseAnswer::save:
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
    closed_ = true;
    registry().remove(itemID_);
    Services& s = services();
    s.setEditorOpen(registry().count() > 0 || s.trimEditorOpen());
    if (onClose_)
        onClose_();
    else if (s.focus)
        s.focus->restoreIfNoWindows(this);
    s.editorsDidChange();
    deleteLater();
}

} // namespace kivano
