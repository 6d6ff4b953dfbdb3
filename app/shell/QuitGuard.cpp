/*
 * Decides whether the program may end by asking the open editors to close and then counting what
 * is left in the two registries. When the answer has to wait, `shouldTerminate` sets a flag, and a
 * later `editorsDidChange` clears it and emits the final answer. That signal follows only a reply
 * of `later`; other replies are final at once.
 */
#include "app/shell/QuitGuard.h"

#include "app/services/EditorRegistry.h"
#include "platform/log/Log.h"
#include "platform/process/PerApplication.h"
#include "platform/windows/WindowStacking.h"

namespace kivano {

QuitGuard::QuitGuard(Environment environment, QObject* parent) : QObject(parent), env_(std::move(environment)) {}

QuitGuard& QuitGuard::shared()
{
    return PerApplication::object<QuitGuard>([] {
        return new QuitGuard(
            {EditorRegistry::annotationEditors(), EditorRegistry::trimEditors(), &WindowStacking::frontToBack});
    });
}

QList<QWidget*> QuitGuard::editorWindows() const
{
    const QList<QWidget*> all = env_.annotationEditors.windows() + env_.trimEditors.windows();
    QList<QWidget*> ordered;
    // With editors 10, 20 and 40 and a stacking of 30, 20, 10, the result is 20, 10, 40: foreign
    // ids are skipped, unlisted editors go last. `internalWinId` is used because `winId` would
    // create a native window.
    for (quint32 id : env_.stackingFrontToBack()) {
        for (QWidget* window : all) {
            if (window->internalWinId() == id && !ordered.contains(window))
                ordered.append(window);
        }
    }
    for (QWidget* window : all) {
        if (!ordered.contains(window))
            ordered.append(window);
    }
    return ordered;
}

bool QuitGuard::isOpen(const QWidget* window) const
{
    return env_.annotationEditors.contains(window) || env_.trimEditors.contains(window);
}

int QuitGuard::openCount() const
{
    return env_.annotationEditors.count() + env_.trimEditors.count();
}

int QuitGuard::closingCount() const
{
    return env_.trimEditors.closingCount();
}

QuitReply QuitGuard::shouldTerminate()
{
    if (isTerminatingFromSignal_)
        return QuitReply::now;
    askEditorsToClose();
    const QuitReply reply = QuitDecision::reply(false, openCount(), closingCount());
    if (reply == QuitReply::cancel)
        qCInfo(Log::app) << "quit: cancelled, an editor stayed open";
    if (reply == QuitReply::later) {
        qCInfo(Log::app) << "quit: waiting for trim export to finish";
        isWaiting_ = true;
    }
    return reply;
}

bool QuitGuard::closeEditors()
{
    askEditorsToClose();
    return openCount() == 0;
}

void QuitGuard::askEditorsToClose()
{
    // The list is a snapshot, and closing one editor may take others with it, so each is looked up
    // again before it is touched.
    for (QWidget* window : editorWindows()) {
        if (!isOpen(window))
            continue;
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
        window->close();
        // An exporting trim editor closes by itself later; any other editor that stays open
        // keeps the user's work, and the remaining windows are left alone.
        if (isOpen(window) && !env_.trimEditors.closesAfterExport(window))
            break;
    }
}

void QuitGuard::editorsDidChange()
{
    if (!isWaiting_)
        return;
    const int open = openCount();
    // Two open and both exporting: keep waiting. Two open but one exporting: the quit is
    // cancelled. None open: it goes ahead.
    if (open > 0 && closingCount() == open)
        return;
    // Cleared before the signal, so a quit started by a receiver can begin its own wait.
    isWaiting_ = false;
    qCInfo(Log::app).noquote() << QStringLiteral("quit: export finished, terminate=%1").arg(open == 0 ? 1 : 0);
    emit waitingQuitAnswered(open == 0);
}

} // namespace kivano
