/*
 * Polls for a moment when the panel may come up, and passes the clicked answer back to whoever
 * scheduled it. `schedule` stores the mode and callbacks and starts the watcher; each fire runs
 * `update`, which shows, hides or leaves the panel as TelemetryNoticeTiming decides. A running
 * watcher is what "scheduled" means, so `cancel` stops it, gives up the panel and drops both
 * callbacks. `hasAppeared_` is not reset, so after a first showing `schedule` has no further
 * effect.
 */
#include "app/install/TelemetryNotice.h"

#include "app/services/ActiveScreen.h"
#include "app/services/BusyState.h"
#include "app/services/Toast.h"
#include "app/settings/SettingsWindowController.h"
#include "app/widgets/HUDPanel.h"
#include "app/widgets/LoginItemPanel.h"
#include "app/widgets/PillButton.h"
#include "platform/log/Log.h"
#include "platform/process/PerApplication.h"
#include "platform/session/ScreenVisibility.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>

namespace kivano {

namespace {

// Travels through `button` as a plain int, because the header does not declare this enum.
enum ButtonKind { primary, secondary, link };

} // namespace

TelemetryNotice::Services TelemetryNotice::Services::standard(const BusyState& busy)
{
    Services s;
    s.isBusy = [&busy] { return busy.isBusy(); };
    s.isScreenUnseen = [] { return ScreenVisibility::shared().isScreenUnseen(); };
    s.onScreenChange = [](QObject* context, std::function<void()> recheck) {
        ScreenVisibility::shared().onChange(context, std::move(recheck));
    };
    s.toastVisible = [] {
        const HUDPanel* toast = Toast::panel();
        return toast != nullptr && toast->isVisible();
    };
    s.screenArea = [] {
        QScreen* screen = ActiveScreen::shared().screen();
        return screen != nullptr ? screen->availableGeometry() : QRect();
    };
    s.openGeneralSettings = [] { SettingsWindowController::shared().show(SettingsSection::general); };
    return s;
}

TelemetryNotice::TelemetryNotice(Services services) : services_(std::move(services))
{
    // The timer is only set up here and starts in `schedule`; until then `update` returns at its
    // first check.
    watcher_.setInterval(watchIntervalMs);
    connect(&watcher_, &QTimer::timeout, this, &TelemetryNotice::update);
    // A screen change is looked at right away instead of up to 500 ms later. This service may be
    // left empty; the others are called without a check.
    if (services_.onScreenChange)
        services_.onScreenChange(this, [this] { update(); });
}

TelemetryNotice::~TelemetryNotice() = default;

TelemetryNotice& TelemetryNotice::shared()
{
    return PerApplication::object<TelemetryNotice>();
}

void TelemetryNotice::schedule(TelemetryMode mode, std::function<void()> appeared,
                               std::function<void(TelemetryNoticeAnswer)> answered)
{
    // A second call while one is waiting keeps the first mode and callbacks, and the new callbacks
    // are dropped uncalled. After a `cancel` that came before the first showing, scheduling works
    // again.
    if (watcher_.isActive() || hasAppeared_)
        return;
    mode_ = mode;
    appeared_ = std::move(appeared);
    answered_ = std::move(answered);
    watcher_.start();
}

void TelemetryNotice::update()
{
    if (!watcher_.isActive())
        return;
    // Once the panel has appeared, an unseen screen no longer counts, so the service is not asked.
    const bool unseen = hasAppeared_ ? false : services_.isScreenUnseen();
    switch (TelemetryNoticeTiming::decide(services_.isBusy(), unseen, services_.toastVisible(), hasAppeared_)) {
    case TelemetryNoticeTiming::Decision::hide:
        if (panel_)
            panel_->hide();
        // The watcher keeps running, so a later fire can bring the same panel back.
        return;
    case TelemetryNoticeTiming::Decision::wait:
        return;
    case TelemetryNoticeTiming::Decision::show:
        show();
        return;
    }
}

void TelemetryNotice::cancel()
{
    watcher_.stop();
    // Later, as the click that cancels may come from the panel's own button.
    if (panel_) {
        panel_->hide();
        // `release` empties `panel_` at once, while the object itself lives until control returns
        // to the event loop.
        panel_.release()->deleteLater();
    }
    appeared_ = nullptr;
    answered_ = nullptr;
}

void TelemetryNotice::show()
{
    // Built at the first showing, as its texts and buttons depend on the mode given to `schedule`.
    if (!panel_)
        makePanel();
    // A panel already up stays where it is, even if the active screen has changed since.
    if (panel_->isVisible())
        return;
    const QRect area = services_.screenArea();
    // On an area starting at x 0 and 1920 wide, a panel 400 wide goes to x = (1920 - 400) / 2 =
    // 760.
    panel_->move(area.x() + (area.width() - panel_->width()) / 2, area.y() + topOffset);
    panel_->show();
    panel_->raise();
    // Coming back after stepping aside is not reported again; only the first showing is.
    if (!hasAppeared_) {
        hasAppeared_ = true;
        if (appeared_)
            appeared_();
    }
}

void TelemetryNotice::makePanel()
{
    const bool optIn = mode_ == TelemetryMode::optIn;
    const QString title = optIn ? tr("사용 통계를 보내도 될까요?") : tr("Kivano은 사용 통계를 보냅니다");
    const QString body = tr("어떤 기능을 몇 번 썼는지와 몇 가지 설정이 켜져 있는지만 보냅니다. 캡처, 녹화, 파일 이름, 화면 내용은 "
                            "보내지 않습니다. 설정 › 일반에서 언제든 끌 수 있습니다.");
    // Leaves out the column's 20 pixel margins on both sides: 400 - 40 = 360.
    constexpr int inner = width - 40;

    QList<QWidget*> buttons;
    if (optIn) {
        buttons = {button(tr("보내지 않기"), secondary, TelemetryNoticeAnswer::dontSend),
                   button(tr("보내기"), primary, TelemetryNoticeAnswer::send)};
    } else {
        buttons = {button(tr("확인"), primary, TelemetryNoticeAnswer::ok)};
    }
    // The answer buttons share one width, taken from the widest title: 70 gives 32 + 70 = 102,
    // while 40 gives 72 and is raised to 84. The cast holds because the list has only primary and
    // secondary buttons, which `button` makes as PillButton.
    int widest = 0;
    for (QWidget* b : buttons)
        widest = std::max(widest, static_cast<PillButton*>(b)->titleWidth());
    const int buttonWidth = std::max(minButtonWidth, 32 + widest);

    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    // Kept out of `buttons`, so the link keeps its natural width; the stretch after it pushes the
    // answers to the right edge.
    rowLayout->addWidget(button(tr("자세히"), link, TelemetryNoticeAnswer::details), 0, Qt::AlignVCenter);
    rowLayout->addStretch(1);
    for (QWidget* b : buttons) {
        b->setFixedWidth(buttonWidth);
        rowLayout->addWidget(b, 0, Qt::AlignVCenter);
    }
    row->setFixedWidth(inner);

    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(6);
    QLabel* titleLabel = LoginItemPanel::label(title, 14, QFont::DemiBold, 1.0, inner);
    layout->addWidget(titleLabel);
    layout->addWidget(LoginItemPanel::label(body, 12.5, QFont::Normal, 0.78, inner));
    layout->addSpacing(10);
    layout->addWidget(row);
    column->setFixedWidth(width);

    panel_ = std::make_unique<LoginItemPanel>(width);
    panel_->setContent(column);
    panel_->setAccessibleName(titleLabel->accessibleName());
}

QWidget* TelemetryNotice::button(const QString& title, int kind, TelemetryNoticeAnswer answer)
{
    QAbstractButton* button = kind == link ? static_cast<QAbstractButton*>(new FirstClickLink(title))
                                           : new PillButton(title, kind == primary);
    QPointer<TelemetryNotice> self(this);
    connect(button, &QAbstractButton::clicked, this, [self, answer] {
        if (!self)
            return;
        // Copied first, because `cancel` clears `answered_`. The callback then runs with the
        // notice already gone from the screen.
        const auto answered = self->answered_;
        self->cancel();
        if (answered)
            answered(answer);
        // `self` is checked again, as the callback may have destroyed the notice. The settings
        // open only after the answer has been handled.
        if (answer == TelemetryNoticeAnswer::details && self)
            self->services_.openGeneralSettings();
    });
    return button;
}

} // namespace kivano
