/*
 * Keeps a list of editor windows keyed by capture id, each held through a QPointer that turns null
 * when its window is destroyed. Queries go through live(), which copies out the entries whose
 * window still exists. A stale entry stays in editors_ until remove() or an add() with the same id
 * drops it, but is not counted or returned. Because callers walk copies, an editor may remove
 * itself while a loop is running.
 */
#include "app/services/EditorRegistry.h"

#include "platform/process/PerApplication.h"

#include <algorithm>

namespace kivano {

EditorRegistry& EditorRegistry::annotationEditors()
{
    return PerApplication::object<EditorRegistry>([] { return new EditorRegistry; });
}

EditorRegistry& EditorRegistry::trimEditors()
{
    return PerApplication::object<EditorRegistry>([] { return new EditorRegistry; });
}

void EditorRegistry::add(const QUuid& id, QWidget* window, std::function<bool()> closesAfterExport)
{
    // Keeps one entry per id: adding an id again replaces both its window and its callback.
    remove(id);
    editors_.append(Editor{id, window, std::move(closesAfterExport)});
}

void EditorRegistry::remove(const QUuid& id)
{
    editors_.removeIf([&](const Editor& editor) { return editor.id == id; });
}

// A window destroyed without saying so is no open editor.
QList<EditorRegistry::Editor> EditorRegistry::live() const
{
    QList<Editor> list;
    std::copy_if(editors_.cbegin(), editors_.cend(), std::back_inserter(list),
                 [](const Editor& editor) { return !editor.window.isNull(); });
    return list;
}

QList<QWidget*> EditorRegistry::windows() const
{
    QList<QWidget*> list;
    for (const Editor& editor : live())
        list.append(editor.window);
    return list;
}

QWidget* EditorRegistry::window(const QUuid& id) const
{
    for (const Editor& editor : live()) {
        if (editor.id == id)
            return editor.window;
    }
    return nullptr;
}

QWidget* EditorRegistry::raise(const QUuid& id) const
{
    QWidget* found = window(id);
    if (found) {
        // Clears just the minimised bit, so a window that was maximised before comes back
        // maximised.
        found->setWindowState(found->windowState() & ~Qt::WindowMinimized);
        found->show();
        found->raise();
        found->activateWindow();
    }
    return found;
}

bool EditorRegistry::contains(const QWidget* window) const
{
    // The pointer is compared and not dereferenced.
    return windows().contains(window);
}

int EditorRegistry::count() const
{
    return int(live().size());
}

int EditorRegistry::closingCount() const
{
    const QList<Editor> editors = live();
    // An editor without a callback does not count: of three editors, one exporting, one idle and
    // one with no callback, the result is 1.
    return int(std::count_if(editors.cbegin(), editors.cend(), [](const Editor& editor) {
        return editor.closesAfterExport && editor.closesAfterExport();
    }));
}

bool EditorRegistry::closesAfterExport(const QWidget* window) const
{
    for (const Editor& editor : live()) {
        if (editor.window == window)
            return editor.closesAfterExport && editor.closesAfterExport();
    }
    return false;
}

bool EditorRegistry::closeAll()
{
    for (QWidget* window : windows()) {
        // Closing one editor may close or destroy another.
        if (contains(window))
            window->close();
    }
    // Judged by what is still listed, not by what close() returned: an editor that refuses to
    // close keeps its entry and makes this false.
    return count() == 0;
}

} // namespace kivano
