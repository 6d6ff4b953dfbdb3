/*
 * Hides the desktop icons behind windows that show the wallpaper, one for each display that needs
 * it. requests_ holds who wants which display covered, and windows_ maps display numbers to the
 * windows that stand. Each change of requests_ is followed by a pass that brings windows_ in line:
 * dropUncovered() closes, coverNext() adds, applyLevels() restacks. Wallpapers arrive through
 * callbacks, so adding may end later and what is needed is checked again then.
 */
#include "app/capture/DesktopCover.h"

#include "app/capture/WallpaperProvider.h"
#include "app/widgets/AspectImageView.h"
#include "platform/process/PerApplication.h"
#include "platform/screens/Screens.h"
#include "platform/windows/DesktopLayer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace kivano {

namespace {

// Lets new cover windows be drawn before the caller takes its images.
constexpr int kDrawWaitMs = 80;

QList<quint32> displayNumbers(const QList<Screen>& screens)
{
    QList<quint32> numbers;
    for (const Screen& screen : screens)
        numbers.append(screen.displayNumber);
    return numbers;
}

} // namespace

DesktopCoverWindow::DesktopCoverWindow(const QImage& wallpaper)
    : wallpaper_(new AspectImageView(this))
{
    // Closing is how a window is destroyed; windows_ holds QPointers, which turn null by
    // themselves.
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette dark = palette();
    // A dark grey, about 31 of 255 in each channel, painted by the window itself behind the
    // picture view.
    dark.setColor(QPalette::Window, QColor::fromRgbF(0.12f, 0.12f, 0.12f));
    setPalette(dark);
    setAutoFillBackground(true);
    wallpaper_->setGravity(AspectImageView::Gravity::resizeAspectFill);
    wallpaper_->setImage(wallpaper);
    setWindowTitle(QStringLiteral("Kivano desktop cover"));
    DesktopLayer::configure(this);
}

void DesktopCoverWindow::setAboveWidgets(bool above)
{
    // Kept so that applyLevels() can tell whether a restack is needed.
    aboveWidgets_ = above;
    DesktopLayer::restack(this, above);
}

void DesktopCoverWindow::resizeEvent(QResizeEvent*)
{
    // The view is in no layout, so it has to be fitted by hand.
    wallpaper_->setGeometry(rect());
}

DesktopCover::DesktopCover(WallpaperProvider& wallpapers)
    : wallpapers_(wallpapers)
{
    auto rebuild = [this] {
        if (windows_.isEmpty())
            return;
        // All windows go, because refresh() leaves a display that has one alone, and that window
        // would keep its old geometry.
        removeAll();
        refresh({});
    };
    // Screen changes come in bursts; one rebuild for each burst.
    auto* pending = new QTimer(this);
    pending->setSingleShot(true);
    // Starting a running timer restarts it, so several signals in one pass of the event loop end
    // in a single timeout.
    pending->setInterval(0);
    connect(pending, &QTimer::timeout, this, rebuild);
    auto watch = [this, pending](QScreen* screen) {
        // The overload without arguments is named because start(int) exists too.
        connect(screen, &QScreen::geometryChanged, pending, qOverload<>(&QTimer::start));
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [pending, watch](QScreen* screen) {
        // A screen added later needs its own watch; the loop above saw just those present at the
        // start.
        watch(screen);
        pending->start();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, pending, qOverload<>(&QTimer::start));
}

DesktopCover& DesktopCover::shared()
{
    return PerApplication::object<DesktopCover>([] { return new DesktopCover(WallpaperProvider::shared()); });
}

QSet<quint32> DesktopCover::covered() const
{
    return requests_.covered(displayNumbers(Screens::list()));
}

QSet<quint32> DesktopCover::windowIDs() const
{
    QSet<quint32> ids;
    for (const QPointer<DesktopCoverWindow>& window : windows_)
        if (window)
            ids.insert(quint32(window->winId()));
    return ids;
}

void DesktopCover::beginTemporary(std::optional<quint32> display, bool keepingWidgets, std::function<void()> done)
{
    requests_.begin(display, keepingWidgets);
    // Worked out before refresh(), which inserts the new windows. With one of two displays already
    // covered, the other makes this true and `done` waits to let it draw; with both covered,
    // `done` runs without that wait.
    bool adds = false;
    for (const quint32 number : covered())
        adds = adds || !windows_.contains(number);
    refresh([this, adds, done] {
        if (!done)
            return;
        if (adds)
            QTimer::singleShot(kDrawWaitMs, this, done);
        else
            done();
    });
}

// Takes back one request, with the arguments its beginTemporary() had. Another request may still
// need the window, so it is closed only if uncovered, and otherwise put on the level the remaining
// requests ask for.
void DesktopCover::endTemporary(std::optional<quint32> display, bool keepingWidgets)
{
    requests_.end(display, keepingWidgets);
    dropUncovered();
    applyLevels();
}

void DesktopCover::toggleManual(std::function<void()> done)
{
    requests_.setManuallyHidden(!requests_.isManuallyHidden());
    refresh(std::move(done));
}

void DesktopCover::dropUncovered()
{
    const QSet<quint32> needed = covered();
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (needed.contains(it.key())) {
            ++it;
            continue;
        }
        if (*it)
            (*it)->close();
        // erase() returns the next entry, so the loop must not step forward as well.
        it = windows_.erase(it);
    }
}

void DesktopCover::refresh(std::function<void()> done)
{
    dropUncovered();
    const QSet<quint32> needed = covered();
    QList<quint32> missing;
    for (const Screen& screen : Screens::list())
        if (needed.contains(screen.displayNumber) && !windows_.contains(screen.displayNumber))
            missing.append(screen.displayNumber);
    coverNext(missing, std::move(done));
}

// One display after the other: the wallpaper first, then the window, if the display still
// needs one (requests may have come and gone while the picture was read).
void DesktopCover::coverNext(QList<quint32> missing, std::function<void()> done)
{
    if (missing.isEmpty()) {
        // Also reached when nothing was missing, so windows that already stood follow a changed
        // level before `done` runs.
        applyLevels();
        if (done)
            done();
        return;
    }
    const quint32 number = missing.takeFirst();
    const std::optional<Screen> screen = Screens::withNumber(number);
    if (!screen || !screen->qscreen) {
        // The display has gone; the chain goes on without it, so `done` is still called.
        coverNext(missing, std::move(done));
        return;
    }
    wallpapers_.image(*screen, [this, self = QPointer(this), number, missing, done](const QImage& image) {
        if (!self)
            return;
        // Looked up afresh, as the screen may have changed during the read. The check on windows_
        // matters when two refreshes overlap: both may have listed this display, and the second
        // must not add another window.
        const std::optional<Screen> now = Screens::withNumber(number);
        if (now && now->qscreen && covered().contains(number) && !windows_.contains(number)) {
            auto* window = new DesktopCoverWindow(image);
            window->setScreen(now->qscreen);
            window->setGeometry(now->qscreen->geometry());
            window->show();
            windows_.insert(number, window);
            window->setAboveWidgets(requests_.level(number) == CoverRequests::Level::aboveWidgets);
        }
        coverNext(missing, done);
    });
}

void DesktopCover::applyLevels()
{
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
        const bool above = requests_.level(it.key()) == CoverRequests::Level::aboveWidgets;
        if (*it && (*it)->isAboveWidgets() != above)
            (*it)->setAboveWidgets(above);
    }
}

void DesktopCover::removeAll()
{
    // requests_ is left as it is, so a refresh() afterwards can put the covers back.
    for (const QPointer<DesktopCoverWindow>& window : std::as_const(windows_))
        if (window)
            window->close();
    windows_.clear();
}

} // namespace kivano
