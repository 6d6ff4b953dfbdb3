/*
 * Carries out the opening, drop and closing steps through the pointers and callbacks held in the
 * struct. Apart from `focus` and `onClose`, whatever a step uses is called without a test, so it
 * must be set beforehand.
 */
#include "app/services/EditorServices.h"

#include "app/services/EditorRegistry.h"
#include "app/services/FocusRestorer.h"
#include "app/store/CaptureStore.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace kivano {

namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("EditorServices", source);
}

} // namespace

EditorCloseAnswer askToSaveWithAlert(QWidget& editor, const QString& question, const QString& consequence)
{
    QMessageBox box(QMessageBox::Warning, question, question, QMessageBox::NoButton, &editor);
    box.setInformativeText(consequence);
    QPushButton* save = box.addButton(text("저장"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(text("저장 안 함"), QMessageBox::DestructiveRole);
    box.addButton(text("취소"), QMessageBox::RejectRole);
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save)
        return EditorCloseAnswer::save;
    // Dismissing the box with Escape or its close button ends here as cancel, so unsaved changes
    // are discarded only on an explicit click.
    return box.clickedButton() == discard ? EditorCloseAnswer::discard : EditorCloseAnswer::cancel;
}

void EditorServices::show(const QUuid& id, QWidget* window, std::function<bool()> closesAfterExport) const
{
    editors->add(id, window, std::move(closesAfterExport));
    setEditorOpen(true);
    willOpen();
    // Has to come before the window is shown: once it is active, this program is the one in front
    // and the application to return to can no longer be read.
    if (focus)
        focus->rememberFrontmostApp();
    window->show();
    window->raise();
    window->activateWindow();
}

void EditorServices::didDrop(const QUuid& id) const
{
    if (closeAfterUse() && !(modifiers() & Qt::AltModifier))
        store->close(id);
}

void EditorServices::didClose(const QUuid& id, const QWidget* window, const std::function<void()>& onClose) const
{
    // Removed first, so that editorOpen() can answer without this window; while another editor is
    // open the stack stays hidden.
    editors->remove(id);
    setEditorOpen(editorOpen());
    // The closing window may still be visible here, so it is passed along to be left out of the
    // search for titled windows; otherwise it would itself keep the focus from going back.
    if (onClose)
        onClose();
    else if (focus)
        focus->restoreIfNoWindows(window);
    editorsDidChange();
}

} // namespace kivano
