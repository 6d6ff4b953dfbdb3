#pragma once

#include "app/recording/RecordingController.h"

#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

namespace kivano {

// What the application shell asks of screen recording. `standard()` wires the program's own.
struct RecordingHooks {
    static RecordingHooks standard();

    std::function<RecordingController::Phase()> recordingPhase;
    std::function<void()> beginCountdown;
    std::function<void()> togglePause;
    std::function<void()> cancelRecording;
    std::function<void()> stopRecording;
    // Before the process ends: a running recording is finished for the next launch, one still
    // starting cancelled; waits a bounded time.
    std::function<void()> endForQuit;
    // A region of the display at that index of the shared order, in its points from the
    // lower-left corner, with the name of the application it is recorded from, when known.
    std::function<void(int displayIndex, const QRectF&, const std::optional<QString>& sourceApp)> prepareRecording;
};

} // namespace kivano
