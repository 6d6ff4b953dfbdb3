#pragma once

#include "app/editor/DragSourceEditor.h"

#include <QPointer>
#include <QWidget>
#include <optional>

namespace kivano {

// The toolbar's "끌어 놓기" handle: dragging it out stores the edit and drags the capture file
// into another program, as a copy.
class EditorDragHandle : public QWidget {
    Q_OBJECT

public:
    EditorDragHandle(DragSourceEditor& editor, QWidget* parent);

    // The picture under the pointer: at most 240 points wide, the preview's aspect kept; 120 x 80
    // without a preview.
    static QSize dragImageSize(QSize preview);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void startDrag();

    DragSourceEditor& editor_;
    std::optional<QPoint> pressedAt_;
    bool isDragging_ = false;
};

} // namespace kivano
