#pragma once

#include <QString>
#include <QUuid>
#include <Qt>
#include <functional>

class QWidget;

namespace kivano {

class CaptureStore;
class EditorRegistry;
class FocusRestorer;

// What the user answered when asked about an editor's unsaved changes.
enum class EditorCloseAnswer { save, discard, cancel };

// Asks in an alert over `editor` whether its unsaved changes are kept: Save, Don't Save or Cancel.
EditorCloseAnswer askToSaveWithAlert(QWidget& editor, const QString& question, const QString& consequence);

// What the annotation and trim editors use of the rest of the program, and the steps their
// windows take alike: coming up, handing a dragged capture over and closing. The program's own are
// wired where it makes the card actions and the preview; tests give their own. GUI thread.
struct EditorServices {
    EditorRegistry* editors = nullptr; // the open editors of this kind
    CaptureStore* store = nullptr;
    std::function<void(bool)> setEditorOpen; // the stack hides while an editor is open
    std::function<bool()> editorOpen;        // an editor of either kind is open
    FocusRestorer* focus = nullptr;
    std::function<void(const QString& text, const QString& symbol, double seconds)> toast;
    std::function<void()> editorsDidChange; // the quit guard decides again
    std::function<void()> willOpen;         // hover card keys step aside
    std::function<bool()> closeAfterUse;
    std::function<Qt::KeyboardModifiers()> modifiers;

    // Lists a new editor window among the open editors and brings it forward, the stack hidden,
    // hover card keys aside and the application in front remembered.
    void show(const QUuid& id, QWidget* window, std::function<bool()> closesAfterExport = {}) const;
    // A capture dragged out of its editor was dropped: its card leaves the stack when captures
    // close after use, unless Alt is held.
    void didDrop(const QUuid& id) const;
    // Takes a closing editor window off the open editors: the stack comes back once no editor is
    // open, `onClose` runs (or else the focus goes back to the application it came from) and the
    // quit guard hears of it.
    void didClose(const QUuid& id, const QWidget* window, const std::function<void()>& onClose = {}) const;
};

} // namespace kivano
