#pragma once

#include <QImage>
#include <QString>
#include <optional>

namespace kivano {

// An editor whose result can be dragged out of its window: it hands over the file (after
// storing the edit) and hears when a drop took it.
class DragSourceEditor {
public:
    struct DraggedFile {
        QString path;
        QImage image; // shown under the pointer; may be null
    };

    virtual ~DragSourceEditor() = default;
    // None when nothing can be dragged now (the edit could not be stored, the capture is gone).
    virtual std::optional<DraggedFile> fileForDragging() = 0;
    // A drag that started here ended with the file taken.
    virtual void didDropFile() = 0;
};

} // namespace kivano
