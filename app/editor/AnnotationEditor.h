#pragma once

#include "app/editor/AnnotationCanvas.h"
#include "app/editor/CaptureEditing.h"
#include "app/editor/DragSourceEditor.h"
#include "app/services/EditorServices.h"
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

class UserDefaults;

// The annotation editor: one window per image capture, a toolbar over the canvas, the last
// style remembered, unsaved changes asked about, the edit committed over the capture.
class AnnotationEditor : public QWidget, public DragSourceEditor {
    Q_OBJECT

public:
    using CloseAnswer = EditorCloseAnswer;

    // What an annotation editor uses of the rest of the program.
    struct Services : EditorServices {

        UserDefaults* defaults = nullptr;
        std::function<void(QScreen*, std::function<void(const QImage&)>)> loadWallpaper;
        std::function<CloseAnswer(AnnotationEditor&)> askToSave;
        CaptureEditing::Writers writers = CaptureEditing::Writers::system();
    };

    // Opens (or brings forward) the editor of a capture; true when it is the active window then.
    static bool open(const Services& services, const QUuid& id, std::function<void()> onClose = {});
    // The program's question about unsaved changes: save, discard or cancel.
    static CloseAnswer askWithAlert(AnnotationEditor& editor);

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
    AnnotationEditor(const Services& services, const CaptureItem& item, const QImage& base,
                     const EditDocument& document);

    Services& services() { return services_; }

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

    Services services_;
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
