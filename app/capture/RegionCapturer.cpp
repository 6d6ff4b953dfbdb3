/*
 * Grabs stills of one fixed native rectangle on a pool thread and hands each result back on the
 * GUI thread. A capturer comes from make, which refuses a screen whose display is no longer
 * listed. The single shot first has the program's windows hidden and carries the callback that
 * brings them back; a repeated frame carries none, and both end in the same grab.
 */
#include "app/capture/RegionCapturer.h"

#include "app/capture/StillWindows.h"
#include "core/foundation/ScreenCoordinates.h"
#include "platform/screens/Monitors.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <algorithm>

namespace kivano {

RegionCapturer::RegionCapturer(const QRect& native, bool showsCursor, const QSet<quint32>& keeping)
    : native_(native)
    , showsCursor_(showsCursor)
    , keeping_(keeping)
    , grabber_(std::make_shared<ScreenGrabber>())
{
}

RegionCapturer::Made RegionCapturer::make(const Screen& screen, const QRectF& rect, bool showsCursor,
                                          const QSet<quint32>& keeping)
{
    const QRect native = ScreenCoordinates::nativeRect(rect, screen.size().height(), screen.scale,
                                                       screen.nativeGeometry.topLeft());
    const QList<MonitorInfo> monitors = Monitors::list();
    const bool connected = std::any_of(monitors.begin(), monitors.end(),
                                       [&](const MonitorInfo& m) { return m.displayNumber() == screen.displayNumber; });
    if (!connected)
        return {nullptr, QCoreApplication::translate("ScreenSnapshotter", "디스플레이를 찾지 못했습니다")};
    return {std::shared_ptr<RegionCapturer>(new RegionCapturer(native, showsCursor, keeping)), {}};
}

void RegionCapturer::capture(Completion done)
{
    // The lambda holds the capturer itself, so it lives until the windows are hidden even if the
    // caller has let go of it.
    StillWindows::whileHidden(keeping_, [self = shared_from_this(), done](const StillWindows::Restore& restore) {
        self->grabOffThread(restore, done);
    });
}

void RegionCapturer::captureFrame(Completion done)
{
    grabOffThread({}, std::move(done));
}

void RegionCapturer::grabOffThread(const std::function<void()>& restore, Completion done)
{
    // The grabber is shared with the task, so a capturer dropped meanwhile does not pull the
    // connection from under it; captures of one capturer follow one another.
    QThreadPool::globalInstance()->start([grabber = grabber_, native = native_, cursor = showsCursor_, restore, done] {
        ScreenGrabber::Grab grab = grabber->grab(native);
        // A failed grab has no image to draw on, but still goes to `done` with its error.
        if (cursor && !grab.image.isNull())
            grabber->drawCursor(grab.image, native.topLeft());
        QMetaObject::invokeMethod(
            qApp,
            [restore, done, grab = std::move(grab)] {
                // Empty for captureFrame, and calling an empty std::function throws. The windows
                // come back before `done` runs.
                if (restore)
                    restore();
                done(grab);
            },
            Qt::QueuedConnection);
    });
}

} // namespace kivano
