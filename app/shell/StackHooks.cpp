/*
 * Binds the shell's stack hooks to the stack, item-action, store and preview singletons. The
 * functions capture nothing and fetch their singleton when called, so wiring them touches none of
 * these objects.
 */
#include "app/shell/StackHooks.h"

#include "app/stack/HoverShortcuts.h"
#include "app/stack/ItemActions.h"
#include "app/stack/QuickLookController.h"
#include "app/stack/StackController.h"
#include "app/store/CaptureStore.h"

#include <QCoreApplication>

namespace kivano {

StackHooks StackHooks::standard()
{
    StackHooks s;
    s.reloadStack = [](bool animated) { StackController::shared().reload(animated); };
    s.stackHidden = [] { return StackController::shared().isUserHidden(); };
    s.toggleStack = [] {
        StackController& stack = StackController::shared();
        // Reads the state at the moment of the call, so the toggle stays right when something else
        // hid or showed the stack.
        stack.setUserHidden(!stack.isUserHidden());
    };
    s.performCardAction = [](const KeyCombo& combo) { return HoverShortcuts::shared().performCardAction(combo); };
    s.openImages = [](const QList<QUrl>& files) {
        // The same call as in importImages below, with route and source name fixed and the
        // resulting captures dropped. The name is translated on each call, so it follows the
        // translator installed by then.
        ItemActions::shared().openImages(files, ImageImport::OpenRoute::finder,
                                         QCoreApplication::translate("AppDelegate", "파일"), true);
    };
    s.openImagePanel = [] { ItemActions::shared().openImagePanel(); };
    s.addClipboard = [] { ItemActions::shared().addClipboard(); };
    s.stackItems = [] { return CaptureStore::shared().stackItems(); };
    s.canTrim = [](const CaptureItem& item) { return CaptureStore::shared().canTrim(item); };
    s.importImages = [](const QList<QUrl>& files, ImageImport::OpenRoute route, const QString& sourceApp) {
        return ItemActions::shared().openImages(files, route, sourceApp, true);
    };
    // showOpenFailures() takes a list, so the one failure goes in as a list of one.
    s.reportImportFailure = [](ImageImport::Failure failure) { ItemActions::shared().showOpenFailures({failure}, 0); };
    s.edit = [](const QUuid& id) { ItemActions::shared().edit(id); };
    s.quickLookShowing = [] { return QuickLookController::shared().isShowing(); };
    s.removeLinkPreviews = [] { QuickLookController::shared().removeLinkPreviews(); };
    return s;
}

} // namespace kivano
