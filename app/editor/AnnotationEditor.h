#pragma once

#include "app/editor/AnnotationCanvas.h"
#include "app/editor/CaptureEditing.h"
#include "app/editor/DragSourceEditor.h"
#include "core/store/CaptureItem.h"
#include "core/editor/EditDocument.h"

#include <QButtonGroup>
#include <QHash>
#include <QToolButton>
#include <QUuid>
#include <QWidget>
#include <functional>

class QScreen;

namespace kivano {

class CaptureStore;
class FocusRestorer;
class UserDefaults;

// The annotation editor: one window per image capture, a toolbar over the canvas, the last
// style remembered, unsaved changes asked about, the edit committed over the capture.
class AnnotationEditor : public QWidget, public DragSourceEditor {
    Q_OBJECT

public:
    enum class CloseAnswer { save, discard, cancel };

    // What the editors use of the rest of the program; the running program's by default.
    struct Services {
        CaptureStore* store = nullptr;
        UserDefaults* defaults = nullptr;
        std::function<void(bool)> setEditorOpen; // the stack hides while an editor is open
        FocusRestorer* focus = nullptr;
        std::function<void(const QString& text, const QString& symbol, double seconds)> toast;
        std::function<void(QScreen*, std::function<void(const QImage&)>)> loadWallpaper;
        std::function<CloseAnswer(AnnotationEditor&)> askToSave;
        std::function<bool()> trimEditorOpen;
        std::function<void()> editorsDidChange;
        std::function<void()> willOpen; // hover card keys step aside
        std::function<bool()> closeAfterUse;
        std::function<Qt::KeyboardModifiers()> modifiers;
        CaptureEditing::Writers writers = CaptureEditing::Writers::system();
    };
    static void setServices(Services services);
    static Services& services();

    // Opens (or brings forward) the editor of a capture; true when it is the active window then.
    static bool open(const QUuid& id, std::function<void()> onClose = {});
    static AnnotationEditor* editorFor(const QUuid& id);
    static QList<QWidget*> windows();
    // Asks every editor to close; true when none is left.
    static bool closeAll();

    AnnotationCanvas& canvas() { return *canvas_; }
    const QUuid& itemID() const { return itemID_; }
    bool isDirty() const { return isDirty_; }
    QToolButton* backgroundButton() const { return backgroundButton_; }

    bool commit();
    void saveAndClose();
    void copyAndClose();
    void setBackground(const CaptureBackground& background);
    std::optional<DraggedFile> fileForDragging() override;
    void didDropFile() override;
    void selectTool(AnnotationTool tool);
    void selectColor(int index);
    void selectSize(StrokeSize size);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AnnotationEditor(const CaptureItem& item, const QImage& base, const EditDocument& document);

    QWidget* buildToolbar();
    QButtonGroup* addChoices(QWidget* bar, const QList<QToolButton*>& buttons);
    QToolButton* toolButton(AnnotationTool tool);
    QToolButton* swatch(int index);
    void rebuildBackgroundMenu();
    // The window at least as wide as the toolbar's row, and 760 by 420.
    void fitToolbar();
    void restoreLastStyle();
    void loadWallpaperIfNeeded();
    void setDirty(bool dirty);
    bool shouldClose();
    void didClose();

    QUuid itemID_;
    double imageScale_ = 1;
    AnnotationCanvas* canvas_ = nullptr;
    QButtonGroup* tools_ = nullptr;
    QButtonGroup* colors_ = nullptr;
    QButtonGroup* sizes_ = nullptr;
    QToolButton* backgroundButton_ = nullptr;
    QScreen* screen_ = nullptr;
    bool isDirty_ = false;
    bool closed_ = false;
    std::function<void()> onClose_;
};

} // namespace kivano
