// The panels of a recording: the region border, the preparation panel, the countdown and the
// recording panel with its clock.
#include "app/recording/ClickHighlighter.h"
#include "app/recording/RecordingController.h"
#include "app/services/Settings.h"
#include "app/services/Theme.h"
#include "app/widgets/HUDPanel.h"
#include "app/widgets/OverlayButton.h"
#include "app/widgets/RegionBorderWindow.h"
#include "app/widgets/ToggleChip.h"
#include "core/store/CaptureItem.h"
#include "core/shell/HotkeyKeySequence.h"
#include "platform/windows/OverlayWindow.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>

namespace kivano {

namespace {

// Sizes and distances of the panels, in Qt's logical pixels.
constexpr double kPanelHeight = 46;
constexpr double kPanelMinimumWidth = 120;
// Space between the region's edge and a panel set below or above it.
constexpr double kGapBelow = 14;
constexpr double kEdgeMargin = 8;
// Space between a panel's bottom edge and the region's, or the visible area's if higher, when the
// panel has to sit inside.
constexpr double kInside = 28;
const QSize kCountdownSize(128, 150);

// The free functions here have no tr(), so the translation context is named by hand. It has to
// stay the same for the translations to be found; without one the source text is shown.
QString text(const char* source)
{
    return QCoreApplication::translate("RecordingController", source);
}

QWidget* spacer(int width)
{
    auto* view = new QWidget;
    view->setFixedSize(width, 1);
    return view;
}

// White text at the given opacity. The label has no parent yet: a panel's layout or setParent()
// takes it over.
QLabel* label(const QString& text, qreal points, QFont::Weight weight, qreal alpha)
{
    auto* view = new QLabel(text);
    QFont font = Theme::systemFont(points, weight);
    font.setStyleHint(QFont::Monospace);
    view->setFont(font);
    QPalette palette = view->palette();
    QColor color = Qt::white;
    color.setAlphaF(float(alpha));
    palette.setColor(QPalette::WindowText, color);
    view->setPalette(palette);
    return view;
}

// The button has no parent yet and belongs to the panel once makePanel() adds it to its row.
OverlayButton* button(const QString& title, const QString& symbol, OverlayButton::Style style, const QString& tooltip,
                      std::function<void()> action)
{
    auto* view = new OverlayButton(title, symbol, style, tooltip);
    view->onClick = std::move(action);
    return view;
}

// The radius of 5 is half the dot's side of 10, which makes the square widget a circle.
void setDotColor(QWidget* dot, const QColor& color)
{
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(color.name()));
}

} // namespace

// Centres a panel under the region, else above it, else inside it near the bottom. With a visible
// area of 1920×1040 at the origin and a panel 46 high, a region whose bottom is at 700 gives y =
// 714. A region covering 1920×1080 gives 1094, too low, then -60, too high, and so 1040 - 28 - 46
// = 966.
QPointF RecordingController::panelOrigin(QSizeF size, const QRectF& region, const QRectF& visible)
{
    const double w = size.width();
    const double h = size.height();
    double x = region.center().x() - w / 2;
    double y = region.bottom() + kGapBelow;
    if (y + h > visible.bottom() - kEdgeMargin)
        y = region.top() - kGapBelow - h;
    if (y < visible.top() + kEdgeMargin)
        y = std::min(region.bottom(), visible.bottom()) - kInside - h;
    // The right edge is applied last, so a panel wider than the visible area keeps its right end
    // in view and runs out on the left.
    x = std::max(x, visible.left() + kEdgeMargin);
    x = std::min(x, visible.right() - w - kEdgeMargin);
    return {x, y};
}

// `rect_` counts y upwards from the bottom of the screen, while Qt counts it downwards from the
// top, so y is flipped here. On a screen 1080 high at the origin, a region with y 100 and height
// 300 gets its top at 1080 - 100 - 300 = 680. Needs `screen_` to be set.
QRectF RecordingController::globalRegion() const
{
    const QRect frame = screen_->qscreen ? screen_->qscreen->geometry() : QRect(QPoint(), screen_->size().toSize());
    const double height = screen_->size().height();
    return QRectF(frame.x() + rect_.x(), frame.y() + height - rect_.y() - rect_.height(), rect_.width(), rect_.height());
}

// None while idle or preparing, or without a screen. Fractional edges are rounded outwards, so the
// whole region lies within the result.
std::optional<QRect> RecordingController::recordedRegion() const
{
    if (phase_ == Phase::idle || phase_ == Phase::preparing || !screen_)
        return std::nullopt;
    return globalRegion().toAlignedRect();
}

void RecordingController::showBorder()
{
    if (!screen_)
        return;
    const QSizeF size = screen_->size();
    // A region within one unit of the screen's size counts as the full screen and gets no border;
    // 1919.5×1079.5 on a 1920×1080 screen is such a case.
    if (rect_.width() >= size.width() - 1 && rect_.height() >= size.height() - 1)
        return;
    border_ = new RegionBorderWindow(globalRegion().toRect());
    OverlayWindow::orderFront(border_);
}

// Each chip writes its choice to the settings as it is clicked, not when the recording starts, so
// the panel itself holds no choices to hand over.
void RecordingController::showPreparePanel()
{
    const bool mp4 = settings_.recordingFormat() == RecordingFormat::mp4;
    auto* size = label(QStringLiteral("%1×%2").arg(qRound(rect_.width())).arg(qRound(rect_.height())), 11.5,
                       QFont::DemiBold, 0.7);
    auto* mp4Chip = new ToggleChip(QStringLiteral("MP4"), {}, text("동영상으로 녹화"), mp4);
    auto* gifChip = new ToggleChip(QStringLiteral("GIF"), {}, text("GIF로 녹화 (소리 없음)"), !mp4);
    auto* audioChip = new ToggleChip(text("시스템 소리"), QStringLiteral("speaker.wave.2.fill"),
                                     text("Mac에서 나는 소리를 함께 녹음"), settings_.recordSystemAudio());
    auto* micChip = new ToggleChip(text("마이크"), QStringLiteral("mic.fill"), text("마이크 소리를 함께 녹음"),
                                   settings_.recordMicrophone());
    auto* clickChip = new ToggleChip(text("클릭 표시"), QStringLiteral("cursorarrow.click"),
                                     text("클릭한 자리에 원을 그려 함께 녹화"), settings_.highlightClicks());
    mp4Chip->setObjectName(QStringLiteral("mp4Chip"));
    gifChip->setObjectName(QStringLiteral("gifChip"));
    audioChip->setObjectName(QStringLiteral("systemAudioChip"));
    micChip->setObjectName(QStringLiteral("microphoneChip"));
    clickChip->setObjectName(QStringLiteral("clickChip"));
    // The same rule as in `select` below, applied to the format the panel opens with.
    audioChip->setEnabled(mp4);
    micChip->setEnabled(mp4);
    // The format chips select rather than flip; a GIF has no sound, so its chips rest meanwhile.
    auto select = [mp4Chip = QPointer(mp4Chip), gifChip = QPointer(gifChip), audioChip = QPointer(audioChip),
                   micChip = QPointer(micChip), &settings = settings_](RecordingFormat format) {
        settings.setRecordingFormat(format);
        const bool mp4 = format == RecordingFormat::mp4;
        for (auto [chip, on] : {std::pair{mp4Chip, mp4}, std::pair{gifChip, !mp4}})
            if (chip)
                chip->setOn(on);
        // Only whether the sound chips can be clicked changes. Their on state and the saved
        // settings stay, so going back to MP4 brings the earlier choice back.
        for (const auto& chip : {audioChip, micChip})
            if (chip)
                chip->setEnabled(mp4);
    };
    // The chip's own new state is ignored: a click on the format already chosen selects it again
    // instead of leaving both chips off.
    mp4Chip->onChange = [select](bool) { select(RecordingFormat::mp4); };
    gifChip->onChange = [select](bool) { select(RecordingFormat::gif); };
    // A plain pointer, so the settings have to outlive the panel's chips.
    Settings* settings = &settings_;
    audioChip->onChange = [settings](bool on) { settings->setRecordSystemAudio(on); };
    clickChip->onChange = [settings](bool on) { settings->setHighlightClicks(on); };
    // Turning the microphone on is saved first and taken back when `allowed()` says no: the
    // setting and the chip return to off and a toast tells why. Turning it off asks nothing.
    micChip->onChange = [settings, micChip = QPointer(micChip), allowed = environment_.microphoneAllowed,
                         toast = environment_.toast](bool on) {
        settings->setRecordMicrophone(on);
        if (!on || allowed())
            return;
        settings->setRecordMicrophone(false);
        if (micChip)
            micChip->setOn(false);
        toast(text("마이크를 찾지 못했습니다. 마이크를 연결한 뒤 다시 켜 주세요"), QStringLiteral("mic.slash.fill"), 3.5);
    };
    // The buttons may outlive the controller; a click then does nothing.
    QPointer<RecordingController> self(this);
    auto* cancelButton = button(text("취소"), {}, OverlayButton::Style::footer, text("취소 (Esc)"), [self] {
        if (self)
            self->cancel();
    });
    auto* startButton = button(text("녹화 시작"), QStringLiteral("record.circle.fill"), OverlayButton::Style::pill,
                               text("녹화 시작 (↩)"), [self] {
                                   if (self)
                                       self->beginCountdown();
                               });
    startButton->setTint(Qt::red);
    startButton->setObjectName(QStringLiteral("startButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // The order of the list is the order on the panel, from left to right. makePanel() also fits
    // the panel's width to it, which place() needs for centring.
    HUDPanel* made = makePanel({size, spacer(4), mp4Chip, gifChip, spacer(6), audioChip, micChip, clickChip,
                                spacer(10), cancelButton, startButton});
    made->setObjectName(QStringLiteral("recordingPreparePanel"));
    place(made);
    panel_ = made;
}

// Shows the number in the middle of the region and returns its label, so the caller can change the
// digit without building a new panel.
QLabel* RecordingController::showCountdown(int number)
{
    auto* made = new HUDPanel(kCountdownSize, true);
    made->setObjectName(QStringLiteral("recordingCountdown"));
    QLabel* digit = label(QString::number(number), 64, QFont::Bold, 1.0);
    digit->setParent(made->effect());
    digit->setAlignment(Qt::AlignCenter);
    // Placed by hand, without a layout: the box is 80 high and its middle lies 8 above the
    // panel's. With a height of 150 it runs from 27 to 107, which leaves room for the hint from
    // 118 to 138.
    digit->setGeometry(0, kCountdownSize.height() / 2 - 8 - 40, kCountdownSize.width(), 80);
    QLabel* hint = label(text("Esc 취소"), 11, QFont::Medium, 0.7);
    hint->setParent(made->effect());
    hint->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    hint->setGeometry(0, kCountdownSize.height() - 12 - 20, kCountdownSize.width(), 20);
    const QPointF centre = globalRegion().center();
    made->move(QPoint(qRound(centre.x() - kCountdownSize.width() / 2.0), qRound(centre.y() - kCountdownSize.height() / 2.0)));
    OverlayWindow::orderFront(made);
    countdownPanel_ = made;
    return digit;
}

// Builds the panel, stores its changing parts in fields, and lets updateRecordingPanel() fill in
// what depends on the phase before the clock timer starts.
void RecordingController::showRecordingPanel()
{
    auto* dot = new QWidget;
    dot->setFixedSize(10, 10);
    dot->setObjectName(QStringLiteral("recordingDot"));
    QLabel* clock = label(QStringLiteral("0:00"), 13, QFont::DemiBold, 1.0);
    clock->setObjectName(QStringLiteral("recordingClock"));
    QPointer<RecordingController> self(this);
    // Wraps a method as a click handler that does nothing once the controller is gone.
    auto act = [self](void (RecordingController::*method)()) {
        return [self, method] {
            if (self)
                (self.data()->*method)();
        };
    };
    OverlayButton* pause = button(text("일시정지"), QStringLiteral("pause.fill"), OverlayButton::Style::footer,
                                  text("일시정지"), act(&RecordingController::togglePause));
    pause->setObjectName(QStringLiteral("pauseButton"));
    OverlayButton* again = button(text("다시"), QStringLiteral("arrow.counterclockwise"), OverlayButton::Style::footer,
                                  text("처음부터 다시 녹화"), act(&RecordingController::restart));
    again->setObjectName(QStringLiteral("restartButton"));
    OverlayButton* discard = button(text("취소"), QStringLiteral("xmark"), OverlayButton::Style::footer, text("녹화 버리기"),
                                    act(&RecordingController::cancel));
    discard->setObjectName(QStringLiteral("cancelButton"));
    // Asked once, as the panel is made: the tooltip names the hotkey of that moment, or none if
    // there is none.
    const std::optional<Hotkey> key = environment_.recordHotkey();
    OverlayButton* stopButton =
        button(text("정지"), QStringLiteral("stop.fill"), OverlayButton::Style::pill,
               key ? text("녹화 정지 (%1)").arg(keyLabel(*key)) : text("녹화 정지"), act(&RecordingController::stop));
    stopButton->setTint(Qt::red);
    stopButton->setObjectName(QStringLiteral("stopButton"));
    // Set before updateRecordingPanel() runs, which passes over a null field; otherwise the dot
    // would have no colour.
    timeLabel_ = clock;
    dot_ = dot;
    pauseButton_ = pause;
    HUDPanel* made = makePanel({dot, clock, spacer(6), pause, again, discard, spacer(4), stopButton});
    made->setObjectName(QStringLiteral("recordingPanel"));
    place(made);
    panel_ = made;
    keepClicksOffPanels();
    updateRecordingPanel();
    clockTimer_.start();
}

// Brings the pause button, the dot and the clock in line with `phase_`. It can be called again
// after each change of phase, as it replaces what the last call set up.
void RecordingController::updateRecordingPanel()
{
    const bool paused = phase_ == Phase::paused;
    if (pauseButton_)
        pauseButton_->setTitle(paused ? text("재개") : text("일시정지"),
                               paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    if (dot_) {
        setDotColor(dot_, paused ? QColor(255, 149, 0) : QColor(255, 59, 48));
        // Setting a new effect deletes the previous one and, as its child, the blinking animation,
        // so animations never pile up. A paused dot gets no animation and stays steady at the
        // effect's default opacity.
        auto* effect = new QGraphicsOpacityEffect(dot_);
        dot_->setGraphicsEffect(effect);
        if (!paused) {
            // One blink takes 1.6 seconds: full at the start, a quarter at 0.8 seconds, full again
            // at the end. Equal ends keep the loop from jumping, and a loop count of -1 repeats it
            // until the effect is deleted.
            auto* blink = new QPropertyAnimation(effect, "opacity", effect);
            blink->setDuration(1600);
            blink->setKeyValueAt(0, 1.0);
            blink->setKeyValueAt(0.5, 0.25);
            blink->setKeyValueAt(1, 1.0);
            blink->setLoopCount(-1);
            blink->start();
        }
    }
    // The two titles of the pause button differ in width, so the row has to be fitted again.
    if (panel_)
        relayout(panel_);
    updateClock();
}

void RecordingController::updateClock()
{
    if (timeLabel_)
        timeLabel_->setText(CaptureItem::formatDuration(elapsed()));
}

// Puts the views in a row inside the panel, which becomes their owner through the layout. The
// height is fixed; the width follows the content but is at least 120.
HUDPanel* RecordingController::makePanel(const QList<QWidget*>& views)
{
    auto* made = new HUDPanel(QSize(int(kPanelMinimumWidth), int(kPanelHeight)), false);
    auto* row = new QHBoxLayout(made->effect());
    row->setSpacing(6);
    row->setContentsMargins(14, 0, 11, 0);
    for (QWidget* view : views) {
        // Buttons get a fixed size from their title and symbol, so a later change of title needs
        // relayout().
        if (auto* overlay = qobject_cast<OverlayButton*>(view))
            overlay->setFixedSize(overlay->preferredSize());
        row->addWidget(view, 0, Qt::AlignVCenter);
    }
    made->resize(std::max(int(kPanelMinimumWidth), row->sizeHint().width()), int(kPanelHeight));
    return made;
}

void RecordingController::relayout(HUDPanel* target)
{
    QLayout* row = target->effect()->layout();
    if (!row)
        return;
    for (int i = 0; i < row->count(); ++i)
        if (auto* overlay = qobject_cast<OverlayButton*>(row->itemAt(i)->widget()))
            overlay->setFixedSize(overlay->preferredSize());
    // Drops the layout's cached sizes, so the hint read next is from the new button sizes.
    row->invalidate();
    const int width = std::max(int(kPanelMinimumWidth), row->sizeHint().width());
    // The change in width is shared between both sides of the panel's middle instead of all going
    // to the right; top and height stay.
    const int centre = target->geometry().center().x();
    target->setGeometry(centre - width / 2, target->y(), width, target->height());
    target->update();
}

// Call it once the panel has its final size, since the position is worked out from that.
void RecordingController::place(HUDPanel* target)
{
    if (!screen_)
        return;
    // The available geometry leaves out the taskbar. Without a Qt screen the area starts at the
    // origin, as in globalRegion(), so both stay in the same coordinates.
    const QRectF visible = screen_->qscreen ? QRectF(screen_->qscreen->availableGeometry())
                                            : QRectF(QPointF(), screen_->size());
    const QPointF origin = panelOrigin(target->size(), globalRegion(), visible);
    target->move(origin.toPoint());
    OverlayWindow::orderFront(target);
}

} // namespace kivano
