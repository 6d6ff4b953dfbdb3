/*
 * Wires the shell's recording hooks to the shared RecordingController, which is fetched when a
 * hook runs, not when it is wired.
 */
#include "app/shell/RecordingHooks.h"

#include "platform/screens/Screens.h"

#include <chrono>

namespace kivano {

RecordingHooks RecordingHooks::standard()
{
    RecordingHooks s;
    s.recordingPhase = [] { return RecordingController::shared().phase(); };
    s.beginCountdown = [] { RecordingController::shared().beginCountdown(); };
    s.togglePause = [] { RecordingController::shared().togglePause(); };
    s.cancelRecording = [] { RecordingController::shared().cancel(); };
    s.stopRecording = [] { RecordingController::shared().stop(); };
    // Quitting waits at most these 10 seconds for the recording to end.
    s.endForQuit = [] { RecordingController::shared().endForQuit(std::chrono::seconds(10)); };
    s.prepareRecording = [](int displayIndex, const QRectF& rect, const std::optional<QString>& sourceApp) {
        const QList<Screen> screens = Screens::list();
        // The displays are listed anew on each call, so an index may be stale: with two displays 0
        // and 1 pass, while 2 or -1 prepares nothing.
        if (displayIndex >= 0 && displayIndex < screens.size())
            RecordingController::shared().prepare(screens[displayIndex], rect, sourceApp);
    };
    return s;
}

} // namespace kivano
