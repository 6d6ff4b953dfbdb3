/*
 * Counts down over a region and then takes a still of it. start stores the target, shows the
 * outline and the panel and takes the Esc key; tick counts once a second and at zero removes them
 * before fire takes the still. The result is saved or reported in a toast, and finish then ends
 * the temporary desktop cover and clears target_. Calls to the outside go through environment_,
 * whose empty functions are filled with defaults on construction.
 */
#include "app/capture/SelfTimer.h"

#include "app/capture/CaptureService.h"
#include "app/capture/DesktopCover.h"
#include "app/services/Settings.h"
#include "app/services/Theme.h"
#include "app/services/Toast.h"
#include "app/widgets/HUDPanel.h"
#include "app/widgets/RegionBorderWindow.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/process/PerApplication.h"
#include "platform/windows/DesktopLayer.h"
#include "platform/windows/OverlayWindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

namespace kivano {

namespace {

constexpr QSize kPanelSize(128, 150);
constexpr int kCountOffset = -8; // the count sits a little above the panel's centre
constexpr int kCaptionBottom = 12;
constexpr quint32 kEscapeKeyCode = 53;
// The outline and the panel must be gone from the screen before the still.
constexpr int kClearWaitMs = 80;

QString text(const char* source)
{
    return QCoreApplication::translate("SelfTimer", source);
}

// A capturer that cannot be made is reported through done as a null image with an error, so the
// caller handles both kinds of failure in one place.
void takeStill(const Screen& screen, const QRectF& rect, bool showsCursor, const QSet<quint32>& keeping,
               const RegionCapturer::Completion& done)
{
    const RegionCapturer::Made made = RegionCapturer::make(screen, rect, showsCursor, keeping);
    if (!made.capturer) {
        done({{}, made.error});
        return;
    }
    made.capturer->capture(done);
}

// Each function is filled on its own, so a caller may replace just one, and later calls need no
// check for empty ones.
SelfTimer::Environment completed(SelfTimer::Environment environment)
{
    if (!environment.takeStill)
        environment.takeStill = takeStill;
    if (!environment.save)
        environment.save = CaptureService::saveShared;
    if (!environment.toast)
        environment.toast = Toast::show;
    if (!environment.desktopShowsIcons)
        environment.desktopShowsIcons = DesktopLayer::hasIconWindow;
    return environment;
}

QLabel* whiteLabel(QWidget* parent, const QString& text, const QFont& font, qreal alpha)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, float(alpha)));
    label->setPalette(palette);
    return label;
}

} // namespace

SelfTimer::SelfTimer(Services services, Environment environment)
    : services_(services)
    , environment_(completed(std::move(environment)))
{
    connect(&timer_, &QTimer::timeout, this, &SelfTimer::tick);
}

// The Esc handler captures this object, so the key must be given back before the object goes.
SelfTimer::~SelfTimer()
{
    cancel();
}

SelfTimer& SelfTimer::shared()
{
    return PerApplication::object<SelfTimer>([] {
        return new SelfTimer({Settings::shared(), DesktopCover::shared(), HotKeyCenter::shared()});
    });
}

void SelfTimer::start(const Screen& screen, const QRectF& rect, const std::optional<QString>& sourceApp)
{
    // A second start replaces a running countdown without a toast; the toast belongs to the Esc
    // handler alone.
    cancel();
    target_ = Target{screen, rect, sourceApp};
    // Read once, so a changed setting applies from the next start. A value of 3 shows 3, 2, 1 and
    // ends on the third tick.
    remaining_ = services_.settings.selfTimerSeconds();
    const QRectF region = screen.toGlobal(rect);
    border_ = new RegionBorderWindow(region.toRect());
    OverlayWindow::orderFront(border_);
    showPanel(region);
    services_.hotKeys.registerHotKey(kEscapeKeyID, kEscapeKeyCode, {}, false, [this] {
        cancel();
        environment_.toast(text("셀프 타이머를 취소했습니다"), QStringLiteral("timer"), 1.6);
    });
    timer_.start(1000);
}

void SelfTimer::showPanel(const QRectF& region)
{
    hud_ = new HUDPanel(kPanelSize, true);
    countLabel_ = whiteLabel(hud_->effect(), QString::number(remaining_), Theme::systemFont(64, QFont::Bold), 1);
    const int countHeight = countLabel_->sizeHint().height();
    // The count is centred at y 150 / 2 - 8 = 67, and taking off half the label's height gives its
    // top.
    countLabel_->setGeometry(0, kPanelSize.height() / 2 + kCountOffset - countHeight / 2, kPanelSize.width(),
                             countHeight);
    QLabel* caption = whiteLabel(hud_->effect(), text("Esc 취소"), Theme::systemFont(11, QFont::Medium), 0.7);
    const int captionHeight = caption->sizeHint().height();
    caption->setGeometry(0, kPanelSize.height() - kCaptionBottom - captionHeight, kPanelSize.width(), captionHeight);
    // Centres the panel on the region: a centre at x 500 puts its left edge at 500 - 64 = 436.
    hud_->move(QPointF(region.center().x() - kPanelSize.width() / 2.0, region.center().y() - kPanelSize.height() / 2.0)
                   .toPoint());
    OverlayWindow::orderFront(hud_);
}

void SelfTimer::tick()
{
    --remaining_;
    if (remaining_ > 0) {
        countLabel_->setText(QString::number(remaining_));
        return;
    }
    timer_.stop();
    if (target_) {
        // The outline and the panel lie over the region, so they have to go before the wait in
        // fire begins.
        tearDown();
        fire();
    }
}

void SelfTimer::fire()
{
    // The target is copied into the callbacks because they run after this call has returned.
    QTimer::singleShot(kClearWaitMs, this, [this, target = *target_] {
        // The choice is made once and handed on to finish, so a cover that was begun is also
        // ended, even if the setting changes in between.
        const bool cover = services_.settings.hideDesktopIconsWhileCapturing() && environment_.desktopShowsIcons();
        const auto shoot = [this, cover, target] {
            environment_.takeStill(target.screen, target.rect, services_.settings.includeCursorInTimer(),
                                   services_.cover.windowIDs(), [this, cover, target](const ScreenGrabber::Grab& grab) {
                                       if (grab.image.isNull())
                                           environment_.toast(text("캡처하지 못했습니다: %1").arg(grab.error),
                                                              QStringLiteral("exclamationmark.triangle.fill"), 3);
                                       else
                                           environment_.save(grab.image, target.screen.scale, target.sourceApp);
                                       finish(cover);
                                   });
        };
        if (cover)
            services_.cover.beginTemporary(std::nullopt, false, shoot);
        else
            shoot();
    });
}

void SelfTimer::finish(bool coverBegun)
{
    if (coverBegun)
        services_.cover.endTemporary(std::nullopt, false);
    target_.reset();
}

// Runs before every start, at the end of a countdown and on destruction, often with nothing on
// screen, so both pointers must read null once their widgets are deleted. The count label is a
// child within the panel and goes with it.
void SelfTimer::tearDown()
{
    delete hud_;
    delete border_;
    services_.hotKeys.unregister(kEscapeKeyID);
}

// Stopping the timer first ensures no further tick writes to the deleted count label.
void SelfTimer::cancel()
{
    timer_.stop();
    tearDown();
    target_.reset();
}

} // namespace kivano
