/*
 * Holds the capture decisions as pure functions without state: whether a request may start, which
 * road its mode takes, and which answers the overlay accepts.
 */
#include "core/capture/CaptureRules.h"

namespace kivano::CaptureRules {

Admission admission(const Activity& activity)
{
    // Tested before the recording, so a request made while both an overlay is open and a recording
    // runs is dropped silently.
    if (activity.isCapturing || activity.overlayOpen || activity.selfTimerPending || activity.scrollingRunning)
        return Admission::ignore;
    if (activity.recording)
        return Admission::refuseRecording;
    return Admission::proceed;
}

Road road(CaptureMode mode, bool useSystemSelection)
{
    switch (mode) {
    case CaptureMode::area:
    case CaptureMode::text:
        // The setting matters for these two modes only; the others have a fixed road.
        return useSystemSelection ? Road::systemTool : Road::selection;
    case CaptureMode::window:
        return Road::systemTool;
    case CaptureMode::fullscreen:
        return Road::fullscreen;
    case CaptureMode::previousArea:
        return Road::previousArea;
    case CaptureMode::selfTimer:
    case CaptureMode::scrolling:
    case CaptureMode::recording:
        return Road::selection;
    }
    return Road::selection;
}

bool allowsWindowMode(CaptureMode mode)
{
    return mode == CaptureMode::area;
}

bool clickSelectsScreen(CaptureMode mode)
{
    return mode == CaptureMode::selfTimer || mode == CaptureMode::recording;
}

} // namespace kivano::CaptureRules
