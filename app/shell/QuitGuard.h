#pragma once

#include "core/shell/QuitDecision.h"

#include <QList>
#include <QObject>
#include <QWidget>
#include <functional>

namespace kivano {

class EditorRegistry;

// Quitting must not lose an edit or cut a trim export short: before the program ends, every
// open annotation and trim editor is asked to close, front to back. The guard quits at once
// when none is left, waits while only exporting trim editors remain, and otherwise cancels.
// GUI thread only.
class QuitGuard : public QObject {
    Q_OBJECT
public:
    struct Environment {
        EditorRegistry& annotationEditors;
        EditorRegistry& trimEditors;
        // Native window ids, frontmost first.
        std::function<QList<quint32>()> stackingFrontToBack;
    };

    explicit QuitGuard(Environment environment, QObject* parent = nullptr);
    static QuitGuard& shared();

    // Closes editors and decides.
    QuitReply shouldTerminate();
    // Asks the editors to close as a quit does, but never waits: true when none is left open.
    bool closeEditors();
    bool hasOpenEditors() const { return openCount() > 0; }
    // From the editors: a window closed or an export ended. Answers a waiting quit.
    void editorsDidChange();

    // The termination signal: every later quit is answered at once, without asking.
    void setTerminatingFromSignal() { isTerminatingFromSignal_ = true; }
    bool isTerminatingFromSignal() const { return isTerminatingFromSignal_; }
    bool isWaiting() const { return isWaiting_; }

    // The editor windows, front to back: those the window manager stacks first, then the rest in
    // registry order (annotation editors before trim editors).
    QList<QWidget*> editorWindows() const;

signals:
    // The answer to a quit that waited: terminate, or the quit is cancelled.
    void waitingQuitAnswered(bool terminate);

private:
    void askEditorsToClose();
    bool isOpen(const QWidget* window) const;
    int openCount() const;
    int closingCount() const;

    Environment env_;
    bool isTerminatingFromSignal_ = false;
    bool isWaiting_ = false;
};

} // namespace kivano
