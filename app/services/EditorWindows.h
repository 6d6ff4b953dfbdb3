#pragma once

#include "app/services/EditorRegistry.h"

#include <QList>
#include <QUuid>
#include <QWidget>

namespace kivano {

// The open windows of one kind of editor, those listed in the registry `registry` returns, as
// the editor class offers them (`AnnotationEditor::editorFor(id)`).
template <typename Editor, EditorRegistry& (*registry)()>
class EditorWindows {
public:
    static EditorRegistry& openEditors() { return registry(); }
    // The capture's open editor; null when none is open.
    static Editor* editorFor(const QUuid& id) { return qobject_cast<Editor*>(registry().window(id)); }
    static QList<QWidget*> windows() { return registry().windows(); }
    // Asks every editor of the kind to close; true when none is left.
    static bool closeAll() { return registry().closeAll(); }
};

} // namespace kivano
