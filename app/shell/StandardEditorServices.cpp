/*
 * Supplies the editors with the program's own services. EditorServices::standard() makes the set
 * both editors share; the annotation and the trim editor each start from it and add what they
 * alone need. Objects are passed as plain pointers to singletons, which the editors do not own,
 * and settings as functions, so a changed setting is seen at the next call.
 */
#include "app/capture/WallpaperProvider.h"
#include "app/editor/AnnotationEditor.h"
#include "app/recording/VideoTrimEditor.h"
#include "app/services/EditorRegistry.h"
#include "app/services/EditorServices.h"
#include "app/services/FocusRestorer.h"
#include "app/services/Settings.h"
#include "app/services/Toast.h"
#include "app/shell/QuitGuard.h"
#include "app/stack/HoverShortcuts.h"
#include "app/stack/StackController.h"
#include "app/store/CaptureStore.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/media/GifEstimate.h"
#include "platform/media/VideoExporter.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/pasteboard/Clipboard.h"
#include "platform/screens/Screens.h"

#include <QGuiApplication>

namespace kivano {

namespace {

void wallpaperOf(QScreen* qscreen, std::function<void(const QImage&)> done)
{
    for (const Screen& screen : Screens::list()) {
        if (screen.qscreen == qscreen) {
            // `done` is moved away here, so the return must follow: falling through would call a
            // moved-from function.
            WallpaperProvider::shared().image(screen, std::move(done));
            return;
        }
    }
    // A screen that is no longer listed still gets its answer, a null image, so the caller is not
    // left waiting.
    done(QImage());
}

} // namespace

EditorServices EditorServices::standard()
{
    EditorServices s;
    s.store = &CaptureStore::shared();
    s.setEditorOpen = [](bool open) { StackController::shared().setEditorOpen(open); };
    s.editorOpen = [] {
        return EditorRegistry::annotationEditors().count() > 0 || EditorRegistry::trimEditors().count() > 0;
    };
    s.focus = &FocusRestorer::shared();
    s.toast = &Toast::show;
    s.editorsDidChange = [] { QuitGuard::shared().editorsDidChange(); };
    s.willOpen = [] { HoverShortcuts::shared().deactivate(); };
    s.closeAfterUse = [] { return Settings::shared().closeAfterUse(); };
    // Asks the window system for the keys held right now; keyboardModifiers() would give the state
    // as of the last event received.
    s.modifiers = [] { return QGuiApplication::queryKeyboardModifiers(); };
    return s;
}

AnnotationEditor::Services AnnotationEditor::Services::standard()
{
    Services s{EditorServices::standard()};
    s.defaults = &UserDefaults::standard();
    s.loadWallpaper = &wallpaperOf;
    s.askToSave = &AnnotationEditor::askWithAlert;
    return s;
}

VideoTrimEditor::Services VideoTrimEditor::Services::standard()
{
    Services s{EditorServices::standard()};
    s.notifications = &NotificationCenter::defaultCenter();
    s.askToSave = &VideoTrimEditor::askWithAlert;
    // The pair is positional: frames per second first, then width.
    s.gifSettings = [] { return std::pair(Settings::shared().gifFPS(), Settings::shared().gifWidth()); };
    s.exportMovie = &VideoExporter::exportMovie;
    s.estimateGIF = &GifEstimate::bytes;
    s.clipboard = &Clipboard::general();
    return s;
}

} // namespace kivano
