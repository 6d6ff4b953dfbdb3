/*
 * Fills in the callbacks of an ItemActions environment that need image services. withImageServices
 * builds on withImageReaders, so either result can be handed to the constructor.
 */
#include "app/stack/ItemActionsServices.h"

#include "app/services/BusyState.h"
#include "app/stack/QuickLookController.h"
#include "platform/module/MediaCalls.h"

namespace kivano {

ItemActions::Environment withImageReaders(ItemActions::Environment environment)
{
    // `media` must be set before this call. The callbacks keep a reference to it, so it has to
    // outlive the actions.
    MediaCalls& media = *environment.media;
    environment.recognizeText = [&media](const QString& path, TextRecognizer::Completion done) {
        media.recognizeFile(path, std::move(done));
    };
    environment.removeBackground = [&media](const QString& path, BackgroundRemover::Completion done) {
        BackgroundRemover::removeBackground(path, std::move(done), media.standardSegmenter());
    };
    return environment;
}

ItemActions::Environment withImageServices(ItemActions::Environment environment, const BusyState& busy)
{
    environment = withImageReaders(std::move(environment));
    // The state is asked at each call, not copied here, so openings always see the current answer.
    environment.isBusy = [&busy] { return busy.isBusy() || busy.firstRunPanelOpen(); };
    environment.previewOpened = [](const QList<CaptureItem>& opened) { QuickLookController::shared().show(opened); };
    environment.previewShowing = [] { return QuickLookController::shared().isShowing(); };
    return environment;
}

} // namespace kivano
