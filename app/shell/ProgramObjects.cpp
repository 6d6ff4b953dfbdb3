/*
 * Sets up how the capture service, the recording controller, the card actions, the preview and the
 * statistics notice are built, and puts together the services they take. `makeFrom` only stores
 * makers; the objects come into being when a maker runs. A maker fetches the shared objects it
 * passes on at that moment, while many of the callbacks it hands over look up theirs at each call.
 * Building the card actions therefore does not fetch the preview or the pin controller their
 * callbacks lead to.
 */
#include "app/shell/ProgramObjects.h"

#include "app/capture/DesktopCover.h"
#include "app/capture/ScrollCapture.h"
#include "app/capture/SelectionOverlay.h"
#include "app/capture/SelfTimer.h"
#include "app/capture/WallpaperProvider.h"
#include "app/editor/AnnotationEditor.h"
#include "app/install/TelemetryNotice.h"
#include "app/recording/RecordingController.h"
#include "app/recording/VideoTrimEditor.h"
#include "app/services/ActiveScreen.h"
#include "app/services/EditorRegistry.h"
#include "app/services/EditorServices.h"
#include "app/services/FocusRestorer.h"
#include "app/services/Settings.h"
#include "app/services/Toast.h"
#include "app/shell/QuitGuard.h"
#include "app/stack/HoverShortcuts.h"
#include "app/stack/ItemActions.h"
#include "app/stack/ItemActionsServices.h"
#include "app/stack/PinController.h"
#include "app/stack/QuickLookController.h"
#include "app/stack/StackController.h"
#include "app/store/CaptureStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/PrivateTemp.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/module/MediaCalls.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/pasteboard/Clipboard.h"
#include "platform/process/PerApplication.h"
#include "platform/screens/Screens.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <chrono>

namespace kivano::ProgramObjects {

namespace {

// Hands `done` on once at most: the return after a match keeps the moved-from callback from being
// used again below. A screen that is no longer in the list gets a null image, so the caller still
// hears back.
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

// What both editors use, with the store and the focus restorer of the object that opens them.
EditorServices editorServices(CaptureStore& store, FocusRestorer& focus)
{
    // The store and the focus restorer are kept as plain pointers and must outlive each copy of
    // these services. The lambdas capture nothing, so a changed setting counts from the next call.
    EditorServices s;
    s.store = &store;
    s.setEditorOpen = [](bool open) { StackController::shared().setEditorOpen(open); };
    // Either kind is enough: no annotation editor and one trim editor gives true.
    s.editorOpen = [] {
        return EditorRegistry::annotationEditors().count() > 0 || EditorRegistry::trimEditors().count() > 0;
    };
    s.focus = &focus;
    s.toast = &Toast::show;
    s.editorsDidChange = [] { QuitGuard::shared().editorsDidChange(); };
    s.willOpen = [] { HoverShortcuts::shared().deactivate(); };
    s.closeAfterUse = [] { return Settings::shared().closeAfterUse(); };
    s.modifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    return s;
}

AnnotationEditor::Services annotationEditorServices(CaptureStore& store, FocusRestorer& focus)
{
    // The braces fill the part both editors share; the lines below add what is this editor's own,
    // such as its registry and its save question.
    AnnotationEditor::Services s{editorServices(store, focus)};
    s.editors = &EditorRegistry::annotationEditors();
    s.defaults = &UserDefaults::standard();
    s.loadWallpaper = &wallpaperOf;
    s.askToSave = &AnnotationEditor::askWithAlert;
    return s;
}

VideoTrimEditor::Services trimEditorServices(CaptureStore& store, FocusRestorer& focus, MediaCalls& media)
{
    VideoTrimEditor::Services s{editorServices(store, focus)};
    s.editors = &EditorRegistry::trimEditors();
    s.notifications = &NotificationCenter::defaultCenter();
    s.askToSave = &VideoTrimEditor::askWithAlert;
    // Read together at each call, `gifFPS` first and `gifWidth` second; whoever unpacks the pair
    // relies on that order.
    s.gifSettings = [] { return std::pair(Settings::shared().gifFPS(), Settings::shared().gifWidth()); };
    s.media = &media;
    s.clipboard = &Clipboard::general();
    return s;
}

ItemActions* itemActions(CaptureStore& store, FocusRestorer& focus, MediaCalls& media, const BusyState& busy)
{
    ItemActions::Environment environment;
    environment.store = &store;
    environment.closeAfterUse = [] { return Settings::shared().closeAfterUse(); };
    environment.exportFolder = [] { return Settings::shared().exportFolder(); };
    environment.modifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    environment.toast = &Toast::show;
    environment.chooseSaveLocation = [](const QString& fileName, const QString& folder) {
        // Blocks until the dialog closes and gives an empty string when the user cancels. Folder
        // "/home/me" and name "a.png" suggest "/home/me/a.png".
        return QFileDialog::getSaveFileName(nullptr, {}, folder + QLatin1Char('/') + fileName);
    };
    // Fetched while the environment is built, unlike the callbacks around it, so the application
    // object has to exist by then.
    environment.clipboard = QGuiApplication::clipboard();
    // The services are put together once, here, and kept inside the callback, so every editor
    // opened from a card works on the same store and focus restorer.
    environment.openEditor = [services = annotationEditorServices(store, focus)](const QUuid& id) {
        return AnnotationEditor::open(services, id);
    };
    environment.openTrimEditor = [services = trimEditorServices(store, focus, media)](const QUuid& id) {
        VideoTrimEditor::open(services, id);
    };
    environment.preview = [](const QUuid& id) { QuickLookController::shared().show(id); };
    environment.pin = [](const QUuid& id) { PinController::shared().pin(id); };
    environment.media = &media;
    // The environment is moved away here, so every field has to be set above this line.
    return new ItemActions(withImageServices(std::move(environment), busy));
}

QuickLookController* preview(CaptureStore& store, FocusRestorer& focus, MediaCalls& media)
{
    // These values are matched by position, not by name: a new or moved one has to follow the
    // order of the declaration they fill.
    return new QuickLookController({
        &store,
        &focus,
        [](const QUuid& id) { return StackController::shared().cardFrame(id); },
        &Toast::show,
        [services = annotationEditorServices(store, focus)](const QUuid& id, std::function<void()> onClose) {
            return AnnotationEditor::open(services, id, std::move(onClose));
        },
        &PrivateTemp::folder,
        [] {
            // A steady clock does not jump when the system time is changed. Its starting point is
            // arbitrary, so only the difference between two readings means something.
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        },
        &media,
    });
}

CaptureService* captureService(MediaCalls& media, const CaptureService::Environment& environment)
{
    return new CaptureService({CaptureStore::shared(), Settings::shared(), SelectionOverlay::shared(),
                               DesktopCover::shared(), RecordingController::shared(), ActiveScreen::shared(),
                               SelfTimer::shared(), ScrollCapture::shared(), media},
                              environment);
}

} // namespace

void makeFrom(Parts parts)
{
    // These name the caller's own objects, not members of `parts`, so the makers below can keep
    // referring to them after `parts` is gone.
    MediaCalls& media = parts.media;
    const BusyState& busy = parts.busy;
    // The environment moves into the maker and is only read there, so a further run of the maker
    // starts from the same one.
    PerApplication::maker<CaptureService>() = [&media, capture = std::move(parts.capture)] {
        return captureService(media, capture);
    };
    // The shared objects are asked for inside the maker, not here, which lets `makeFrom` run
    // before the application object exists.
    PerApplication::maker<RecordingController>() = [&media] {
        return new RecordingController(Settings::shared(), HotKeyCenter::shared(), media);
    };
    // The card actions, the preview and the editors they open share the application's store and
    // focus restorer.
    PerApplication::maker<ItemActions>() = [&media, &busy] {
        return itemActions(CaptureStore::shared(), FocusRestorer::shared(), media, busy);
    };
    PerApplication::maker<QuickLookController>() = [&media] {
        return preview(CaptureStore::shared(), FocusRestorer::shared(), media);
    };
    PerApplication::maker<TelemetryNotice>() = [&busy] {
        return new TelemetryNotice(TelemetryNotice::Services::standard(busy));
    };
}

} // namespace kivano::ProgramObjects
