#pragma once

#include "core/capture/CaptureMode.h"

namespace kivano::CaptureRules {

// What is running when a capture request arrives.
struct Activity {
    bool isCapturing = false;      // a flow holds the screens
    bool overlayOpen = false;      // the selection overlay waits for the user
    bool selfTimerPending = false; // a countdown holds a target
    bool scrollingRunning = false; // a scrolling capture holds a session
    bool recording = false;        // the recording controller is in any phase but idle
};

enum class Admission {
    proceed,
    ignore,          // dropped without a message
    refuseRecording, // a recording stands in the way: the user is told
};

// The busy rules, in their order: the silent ones first, then the recording.
Admission admission(const Activity& activity);

enum class Road {
    selection,    // the program's own overlay over frozen displays
    systemTool,   // the system capture tool
    fullscreen,   // a still of the display under the pointer
    previousArea, // the remembered rectangle again
};

Road road(CaptureMode mode, bool useSystemSelection);

// Whether the overlay may be answered with Space (window picking) or a plain click (whole screen).
bool allowsWindowMode(CaptureMode mode);
bool clickSelectsScreen(CaptureMode mode);

} // namespace kivano::CaptureRules
