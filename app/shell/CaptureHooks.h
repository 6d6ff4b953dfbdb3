#pragma once

#include "core/capture/CaptureMode.h"

#include <QList>
#include <functional>

namespace kivano {

// What the application shell asks of screen capture. `standard()` wires the program's own.
struct CaptureHooks {
    static CaptureHooks standard();

    std::function<bool()> screenRecordingGranted;
    std::function<void(CaptureMode)> capture;
    // A capture, the selection overlay, the self timer or a scrolling capture is under way.
    std::function<bool()> captureBusy;
    std::function<bool()> ensureScreenPermission;
    // The heights in points of the displays in the shared monitor order.
    std::function<QList<double>()> screenHeights;
    // Waits a bounded time for captures being saved, and for opened images being synced, and
    // indexes them; before the process ends.
    std::function<void()> drainPendingSaves;
    std::function<bool()> desktopIconsHidden;
    std::function<void()> toggleDesktopIcons;
};

} // namespace kivano
