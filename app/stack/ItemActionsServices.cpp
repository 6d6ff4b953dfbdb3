#include "app/stack/ItemActionsServices.h"

#include "app/services/BusyState.h"
#include "app/shell/AppDelegate.h"
#include "app/stack/QuickLookController.h"

namespace kivano {

ItemActions::Environment withImageReaders(ItemActions::Environment environment)
{
    environment.recognizeText = [](const QString& path, TextRecognizer::Completion done) {
        TextRecognizer::recognize(path, std::move(done));
    };
    environment.removeBackground = [](const QString& path, BackgroundRemover::Completion done) {
        BackgroundRemover::removeBackground(path, std::move(done));
    };
    return environment;
}

ItemActions::Environment withImageServices(ItemActions::Environment environment)
{
    environment = withImageReaders(std::move(environment));
    // Made on first use, the card actions ask the running program's busy state each time.
    environment.isBusy = [] {
        const AppDelegate* delegate = AppDelegate::shared();
        return delegate && (delegate->busy().isBusy() || delegate->busy().firstRunPanelOpen());
    };
    environment.previewOpened = [](const QList<CaptureItem>& opened) { QuickLookController::shared().show(opened); };
    environment.previewShowing = [] { return QuickLookController::shared().isShowing(); };
    return environment;
}

} // namespace kivano
