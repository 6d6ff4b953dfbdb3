#include "app/shell/CaptureHooks.h"

#include "app/capture/CaptureService.h"
#include "app/capture/DesktopCover.h"
#include "app/capture/ScreenPermission.h"
#include "app/recording/GifJobs.h"
#include "app/store/CaptureStore.h"
#include "platform/screens/Screens.h"
#include "platform/x11/X11.h"

#include <chrono>

namespace kivano {

CaptureHooks CaptureHooks::standard()
{
    CaptureHooks s;
    // Nothing to grant on X11: the screen can be read whenever the display can be reached.
    s.screenRecordingGranted = [] { return X11::connection() != nullptr; };
    s.capture = [](CaptureMode mode) { CaptureService::shared().capture(mode); };
    s.captureBusy = [] { return CaptureService::shared().isBusy(); };
    s.ensureScreenPermission = &ScreenPermission::ensure;
    s.screenHeights = [] {
        QList<double> heights;
        for (const Screen& screen : Screens::list())
            heights.append(screen.size().height());
        return heights;
    };
    s.drainPendingSaves = [] {
        // A GIF being made is filed with its movie, not left for the next launch to find alone.
        GifJobs::drain(std::chrono::seconds(10));
        CaptureStore::shared().intake().waitForSyncs();
        CaptureService::shared().drainPendingSaves();
    };
    s.desktopIconsHidden = [] { return DesktopCover::shared().isManuallyHidden(); };
    s.toggleDesktopIcons = [] { DesktopCover::shared().toggleManual(); };
    return s;
}

} // namespace kivano
