#include "app/capture/ScreenSnapshotter.h"

#include "core/ScreenCoordinates.h"
#include "platform/screens/HiddenWindows.h"
#include "platform/screens/ScreenGrabber.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace kivano::ScreenSnapshotter {

namespace {

// Windows below the ones we unmapped repaint on Expose, asynchronously: give them a moment.
constexpr int kRepaintWaitMs = 60;

Result grabAll(const QList<Display>& displays)
{
    ScreenGrabber grabber;
    if (!grabber.isConnected())
        return {{}, QCoreApplication::translate("ScreenSnapshotter", "X 디스플레이에 연결할 수 없습니다")};
    const QList<MonitorInfo> monitors = grabber.monitors();
    Result result;
    for (const Display& display : displays) {
        const auto monitor = std::find_if(monitors.begin(), monitors.end(), [&](const MonitorInfo& m) {
            return MonitorOrder::displayNumber(m.name) == display.id;
        });
        if (monitor == monitors.end())
            return {{}, QCoreApplication::translate("ScreenSnapshotter", "디스플레이를 찾지 못했습니다")};
        ScreenGrabber::Grab grab = grabber.grab(monitor->geometry);
        if (grab.image.isNull())
            return {{}, grab.error};
        const QSize wanted(display.pixelWidth, display.pixelHeight);
        if (grab.image.size() != wanted && !wanted.isEmpty())
            grab.image = grab.image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        result.images.insert(display.id, grab.image);
    }
    return result;
}

void grabOffThread(const QList<Display>& displays, std::shared_ptr<HiddenWindows> hidden, Completion done)
{
    QThreadPool::globalInstance()->start([displays, hidden, done] {
        Result result = grabAll(displays);
        QMetaObject::invokeMethod(
            qApp,
            [hidden, done, result = std::move(result)] {
                hidden->restore();
                done(result);
            },
            Qt::QueuedConnection);
    });
}

} // namespace

Display Display::of(const Screen& screen)
{
    const QSizeF points = screen.size();
    return {screen.displayNumber, ScreenCoordinates::roundHalfAway(points.width() * screen.scale),
            ScreenCoordinates::roundHalfAway(points.height() * screen.scale)};
}

void capture(const QList<Display>& displays, const QSet<quint32>& keeping, Completion done)
{
    auto hidden = std::make_shared<HiddenWindows>(HiddenWindows::hideAllExcept(keeping));
    if (hidden->isEmpty())
        grabOffThread(displays, hidden, std::move(done));
    else
        QTimer::singleShot(kRepaintWaitMs, qApp, [displays, hidden, done] { grabOffThread(displays, hidden, done); });
}

} // namespace kivano::ScreenSnapshotter
