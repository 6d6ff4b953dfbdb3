#include "app/capture/ScreenSnapshotter.h"

#include "core/foundation/ScreenCoordinates.h"
#include "app/capture/StillWindows.h"
#include "platform/screens/Monitors.h"
#include "platform/screens/ScreenGrabber.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <algorithm>
#include <memory>
#include <mutex>

namespace kivano::ScreenSnapshotter {

namespace {

struct Job {
    Display display;
    QRect native;
    quint32 frozenCopy = 0; // a pixmap to read the still from instead of the screen
};

// One grabber for the application's run, so its connection and shared segments stay ready
// between captures; it ends with the application, whose display it reads. Used by one pool
// thread at a time: stills are taken one after another.
struct KeptGrabber {
    std::mutex mutex;
    std::unique_ptr<ScreenGrabber> grabber;
};

KeptGrabber& keptGrabber()
{
    static KeptGrabber kept;
    return kept;
}

void endGrabber()
{
    KeptGrabber& kept = keptGrabber();
    const std::lock_guard lock(kept.mutex);
    kept.grabber.reset();
}

void withGrabber(const std::function<void(ScreenGrabber&)>& work)
{
    KeptGrabber& kept = keptGrabber();
    const std::lock_guard lock(kept.mutex);
    if (!kept.grabber || !kept.grabber->isConnected()) {
        if (!kept.grabber)
            qAddPostRoutine(endGrabber);
        kept.grabber = std::make_unique<ScreenGrabber>();
    }
    work(*kept.grabber);
}

Result grabAll(ScreenGrabber& grabber, const QList<Job>& jobs)
{
    Result result;
    for (const Job& job : jobs) {
        ScreenGrabber::Grab grab =
            job.frozenCopy ? grabber.grabPixmap(job.frozenCopy, job.native.size()) : grabber.grab(job.native);
        if (grab.image.isNull())
            return {{}, grab.error};
        const QSize wanted(job.display.pixelWidth, job.display.pixelHeight);
        if (grab.image.size() != wanted && !wanted.isEmpty())
            grab.image = grab.image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        result.images.insert(job.display.id, grab.image);
    }
    return result;
}

// The copies are read off the GUI thread and let go on it, where their connection lives.
void grabOffThread(const QList<Job>& jobs, const StillWindows::Restore& restore, Completion done,
                   FrozenScreens copies = {})
{
    QThreadPool::globalInstance()->start([jobs, restore, done, copies = std::move(copies)]() mutable {
        Result result;
        withGrabber([&](ScreenGrabber& grabber) { result = grabAll(grabber, jobs); });
        QMetaObject::invokeMethod(
            qApp,
            [restore, done, result = std::move(result), copies = std::move(copies)] {
                restore();
                done(result);
            },
            Qt::QueuedConnection);
    });
}

// Copies every display inside the server; none when one of them cannot be copied.
FrozenScreens freeze(QList<Job>& jobs)
{
    FrozenScreens copies;
    for (Job& job : jobs) {
        std::shared_ptr<FrozenScreen> copy = FrozenScreen::take(job.native);
        if (!copy)
            return {};
        job.frozenCopy = copy->pixmap();
        copies.insert(job.display.id, std::move(copy));
    }
    return copies;
}

// The program's windows come back as soon as the copies are shown: the server makes the copies
// first, and the windows return beneath them. The grabber's own connection reads the copies only
// once they are made.
void freezeAndGrab(QList<Job> jobs, const StillWindows::Restore& restore, Completion done, const Frozen& frozen)
{
    const FrozenScreens copies = freeze(jobs);
    if (copies.isEmpty()) {
        grabOffThread(jobs, restore, std::move(done));
        return;
    }
    frozen(copies);
    restore();
    FrozenScreen::settle();
    grabOffThread(jobs, [] {}, std::move(done), copies);
}

// Each display's rectangle in native root pixels, as the monitors lie now; none when one of
// them is no longer connected.
std::optional<QList<Job>> jobsFor(const QList<Display>& displays)
{
    const QList<MonitorInfo> monitors = Monitors::list();
    QList<Job> jobs;
    for (const Display& display : displays) {
        const auto monitor = std::find_if(monitors.begin(), monitors.end(),
                                          [&](const MonitorInfo& m) { return m.displayNumber() == display.id; });
        if (monitor == monitors.end())
            return std::nullopt;
        jobs.append({display, monitor->nativeGeometry});
    }
    return jobs;
}

} // namespace

Display Display::of(const Screen& screen)
{
    const QSizeF points = screen.size();
    return {screen.displayNumber, ScreenCoordinates::roundHalfAway(points.width() * screen.scale),
            ScreenCoordinates::roundHalfAway(points.height() * screen.scale)};
}

void capture(const QList<Display>& displays, const QSet<quint32>& keeping, Completion done, Frozen frozen)
{
    const std::optional<QList<Job>> jobs = jobsFor(displays);
    if (!jobs) {
        const Result notFound{{}, QCoreApplication::translate("ScreenSnapshotter", "디스플레이를 찾지 못했습니다")};
        QMetaObject::invokeMethod(qApp, [done, notFound] { done(notFound); }, Qt::QueuedConnection);
        return;
    }
    StillWindows::whileHidden(keeping, [jobs = *jobs, done, frozen](const StillWindows::Restore& restore) {
        if (frozen)
            freezeAndGrab(jobs, restore, done, frozen);
        else
            grabOffThread(jobs, restore, done);
    });
}

} // namespace kivano::ScreenSnapshotter
