#pragma once

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <functional>

namespace kivano {

// The open editors of one kind (annotation or trim), by capture. Editors add themselves when
// their window opens and remove themselves when it closes; quitting and relaunching ask them to
// close through it. GUI thread only.
class EditorRegistry {
public:
    static EditorRegistry& annotationEditors();
    static EditorRegistry& trimEditors();

    // `closesAfterExport` answers whether the editor is exporting, or has just exported and is
    // about to close its window by itself; none for editors that never do.
    void add(const QUuid& id, QWidget* window, std::function<bool()> closesAfterExport = {});
    void remove(const QUuid& id);

    QList<QWidget*> windows() const;
    // The window of the capture's editor; null when none is open.
    QWidget* window(const QUuid& id) const;
    // Brings the capture's editor window forward, out of the dock if minimised; null when none
    // is open.
    QWidget* raise(const QUuid& id) const;
    bool contains(const QWidget* window) const;
    int count() const;
    int closingCount() const;
    bool closesAfterExport(const QWidget* window) const;

    // Asks every editor window to close, as if the user clicked its close button (an editor may
    // ask about unsaved changes and stay); true when no editor is left open.
    bool closeAll();

private:
    struct Editor {
        QUuid id;
        QPointer<QWidget> window;
        std::function<bool()> closesAfterExport;
    };
    QList<Editor> live() const;

    QList<Editor> editors_;
};

} // namespace kivano
