/*
 * Runs one scrolling capture from its first frame to the delivered image. begin shows the border
 * and panel, claims two keys and starts a loop: takeFrame asks for a grab, process adds it to the
 * stitcher on a serial queue, and the GUI thread then schedules the next grab. cancel, finish and
 * fail each stop that loop and take the windows down; finish also queues the building of the
 * image, which deliver saves. Queued tasks share the stitcher, while the session's flags are read
 * and changed on the GUI thread.
 */
#include "app/capture/ScrollCaptureSession.h"

#include "app/capture/CaptureService.h"
#include "app/services/Theme.h"
#include "app/services/Toast.h"
#include "app/stack/StackController.h"
#include "app/widgets/HUDPanel.h"
#include "app/widgets/LoginItemPanel.h"
#include "app/widgets/OverlayButton.h"
#include "app/widgets/RegionBorderWindow.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/hotkeys/HotKeyCenter.h"
#include "platform/log/Log.h"
#include "platform/windows/OverlayWindow.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTimer>

namespace kivano {

namespace {

constexpr quint32 kEscapeKeyCode = 53;
constexpr quint32 kReturnKeyCode = 36;
// The pause between two frames.
constexpr int kFramePeriodMs = 110;
const QString kWarning = QStringLiteral("exclamationmark.triangle.fill");

QString text(const char* source)
{
    return QCoreApplication::translate("ScrollCapture", source);
}

ScrollCaptureEnvironment::Frames framesOf(const Screen& screen, const QRectF& rect)
{
    const RegionCapturer::Made made = RegionCapturer::make(screen, rect, false);
    if (!made.capturer)
        return {{}, made.error};
    // The closure owns the capturer, which therefore lives as long as the session keeps `take`. On
    // failure `take` stays empty, and begin checks for that.
    return {[capturer = made.capturer](RegionCapturer::Completion done) { capturer->captureFrame(std::move(done)); },
            {}};
}

// The screen's usable area in points from its lower-left corner.
QRectF visibleFrame(const Screen& screen)
{
    if (!screen.qscreen)
        return QRectF(QPointF(0, 0), screen.size());
    const QRect all = screen.qscreen->geometry();
    const QRect usable = screen.qscreen->availableGeometry();
    // Qt counts y downwards from the top, the result upwards from the bottom. On a screen 1080
    // high at y 0 with a 40 high bar at the bottom, the usable area ends at 1040, so its y becomes
    // 1080 - 1040 = 40.
    return QRectF(usable.x() - all.x(), (all.y() + all.height()) - (usable.y() + usable.height()), usable.width(),
                  usable.height());
}

} // namespace

// Fills each empty hook with the application's own service and leaves a supplied one alone, so the
// session can call these hooks without checking them.
ScrollCaptureEnvironment ScrollCaptureEnvironment::completed(ScrollCaptureEnvironment environment)
{
    if (!environment.prepare)
        environment.prepare = framesOf;
    if (!environment.save)
        environment.save = CaptureService::saveShared;
    if (!environment.toast)
        environment.toast = Toast::show;
    if (!environment.setStackHidden)
        environment.setStackHidden = [](bool hidden) { StackController::shared().setCaptureInProgress(hidden); };
    if (!environment.keepToastsOut)
        environment.keepToastsOut = Toast::setKeepOut;
    return environment;
}

ScrollCaptureSession::ScrollCaptureSession(const Screen& screen, const QRectF& rect,
                                           const std::optional<QString>& sourceApp, HotKeyCenter& hotKeys,
                                           const ScrollCaptureEnvironment& environment)
    : screen_(screen)
    , rect_(rect)
    , sourceApp_(sourceApp)
    , hotKeys_(hotKeys)
    , environment_(ScrollCaptureEnvironment::completed(environment))
    , layout_(ScrollCaptureLayout::make(rect, visibleFrame(screen)))
    , stitcher_(std::make_shared<Stitcher>(Stitcher::Environment{
          environment.allocate, [](const QString& line) { qCDebug(Log::capture()).noquote() << line; }}))
    , queue_(std::make_unique<SerialQueue>(QStringLiteral("kivano.scrollcapture")))
{
}

ScrollCaptureSession::~ScrollCaptureSession()
{
    // Covers a session deleted before any ending: the keys, the stack and the toasts are still
    // released. After stop this does nothing.
    tearDown();
}

void ScrollCaptureSession::begin()
{
    // Set before anything is put up, because tearDown returns at once while it is false.
    shown_ = true;
    border_ = new RegionBorderWindow(screen_.toGlobal(rect_).toRect());
    OverlayWindow::orderFront(border_);
    showHUD(layout_.panel);
    const QPointer<ScrollCaptureSession> self(this);
    hotKeys_.registerHotKey(kEscapeKeyID, kEscapeKeyCode, {}, false, [self] {
        if (self)
            self->cancel();
    });
    hotKeys_.registerHotKey(kReturnKeyID, kReturnKeyCode, {}, false, [self] {
        if (self)
            self->finish();
    });
    environment_.setStackHidden(true);
    // Frames are grabbed without hiding the program's windows, so a toast over this area would end
    // up in the image. The rectangle is rounded outwards: an edge from 10.4 to 20.2 becomes 10 to
    // 21.
    environment_.keepToastsOut(screen_.toGlobal(layout_.grabbed).toAlignedRect());
    running_ = true;
    const ScrollCaptureEnvironment::Frames frames = environment_.prepare(screen_, layout_.grabbed);
    if (!frames.take) {
        // Runs the whole ending, onEnd included, before it returns, so nothing may follow but the
        // return.
        fail(frames.error);
        return;
    }
    takeFrame_ = frames.take;
    QTimer::singleShot(environment_.firstFrameDelayMs, this, &ScrollCaptureSession::takeFrame);
}

void ScrollCaptureSession::showHUD(const QRectF& panel)
{
    hud_ = new HUDPanel(QSize(int(panel.width()), int(panel.height())), false);
    infoLabel_ = new QLabel(hud_->effect());
    infoLabel_->setFont(Theme::systemFont(12.5, QFont::DemiBold));
    QPalette palette = infoLabel_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    infoLabel_->setPalette(palette);
    // It gives way to the buttons, takes a second line when one is too short and is cut short
    // at its end only past that.
    infoLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    infoLabel_->setWordWrap(true);
    infoLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    cancelButton_ = new OverlayButton(text("취소"), {}, OverlayButton::Style::footer, text("취소 (Esc)"), hud_->effect());
    cancelButton_->onClick = [this] { cancel(); };
    doneButton_ = new OverlayButton(text("완료 ↩"), {}, OverlayButton::Style::pill, text("이어 붙인 결과를 스택에 올리기"),
                                    hud_->effect());
    doneButton_->onClick = [this] { finish(); };
    auto* row = new QHBoxLayout(hud_->effect());
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(8);
    row->addWidget(infoLabel_, 1);
    for (OverlayButton* button : {cancelButton_.data(), doneButton_.data()}) {
        button->setFixedSize(button->preferredSize());
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    hud_->move(screen_.toGlobal(panel).topLeft().toPoint());
    OverlayWindow::orderFront(hud_);
    // Lays the row out now, since setInfo measures the label's width and height to decide whether
    // the text fits.
    row->activate();
    setInfo(text("영역 안에서 천천히 아래로 스크롤하세요"));
}

void ScrollCaptureSession::takeFrame()
{
    // A timer set before the session ended can still fire.
    if (!running_)
        return;
    const QPointer<ScrollCaptureSession> self(this);
    takeFrame_([self](const ScreenGrabber::Grab& grab) {
        // The grab finishes later, when the session may have ended or been deleted.
        if (!self || !self->running_)
            return;
        if (grab.image.isNull())
            self->fail(grab.error);
        else
            self->process(grab.image);
    });
}

void ScrollCaptureSession::process(const QImage& frame)
{
    const QPointer<ScrollCaptureSession> self(this);
    // The task works on its own share of the stitcher and only passes `self` through, so the
    // session is not touched off the GUI thread.
    queue_->async([self, stitcher = stitcher_, frame] {
        // The order matters: a braced list is evaluated from left to right, so the frame is added
        // before the count and height are read.
        const Progress progress{stitcher->add(frame), stitcher->frameCount(), stitcher->height()};
        QMetaObject::invokeMethod(
            qApp,
            [self, progress] {
                // A frame still being added when the session ended is dropped.
                if (!self || !self->running_)
                    return;
                if (progress.result.kind == Stitcher::Result::Kind::started)
                    qCInfo(Log::capture()).noquote() << QStringLiteral("scroll capture: first frame, height %1")
                                                            .arg(progress.height);
                self->updateInfo(progress);
                // The next grab is scheduled only once this frame has been added, so slow
                // stitching lowers the frame rate instead of piling up frames. With 30 ms to grab
                // and 60 ms to stitch, grabs start about 200 ms apart.
                QTimer::singleShot(kFramePeriodMs, self, &ScrollCaptureSession::takeFrame);
            },
            Qt::QueuedConnection);
    });
}

// A lost frame or a reached limit only adds a hint to the line; the loop goes on until the user
// ends it.
void ScrollCaptureSession::updateInfo(const Progress& progress)
{
    QString info = text("%1장 · 높이 %2px").arg(progress.frameCount).arg(QLocale().toString(progress.height));
    if (progress.result.kind == Stitcher::Result::Kind::lost)
        info += text(" · ") + text("너무 빨라요, 천천히 스크롤하세요");
    else if (progress.result.kind == Stitcher::Result::Kind::limit)
        info += text(" · ") + text("최대 길이에 닿았습니다. 완료를 누르세요");
    setInfo(info);
}

void ScrollCaptureSession::setInfo(const QString& info)
{
    // Kept in full, even when there is no label or the label shows a shortened text.
    infoText_ = info;
    if (!infoLabel_)
        return;
    infoLabel_->setText(LoginItemPanel::keepHangulWords(info));
    // The wrapped text is tried first. If it needs 48 pixels of height and the label has 40, it is
    // replaced by a single line cut to the label's width, and the tooltip still gives the whole
    // text.
    if (infoLabel_->heightForWidth(infoLabel_->width()) > infoLabel_->height())
        infoLabel_->setText(infoLabel_->fontMetrics().elidedText(info, Qt::ElideRight, infoLabel_->width()));
    infoLabel_->setToolTip(info);
}

void ScrollCaptureSession::cancel()
{
    // The first ending wins: a key press after a button click finds this set and does nothing.
    if (finished_)
        return;
    stop();
    environment_.toast(text("스크롤 캡처를 취소했습니다"), QStringLiteral("xmark.circle"), 1.6);
    end();
}

void ScrollCaptureSession::finish()
{
    if (finished_)
        return;
    // The panel goes away before the image is built. A frame still in the queue is added to the
    // stitcher all the same, but its progress is ignored because running_ is now false.
    stop();
    const QPointer<ScrollCaptureSession> self(this);
    // Queued behind any frame still being added.
    queue_->async([self, stitcher = stitcher_] {
        const QImage image = stitcher->makeImage();
        const int frameCount = stitcher->frameCount();
        QMetaObject::invokeMethod(
            qApp,
            [self, image, frameCount] {
                if (self)
                    self->deliver(image, frameCount);
            },
            Qt::QueuedConnection);
    });
}

void ScrollCaptureSession::deliver(const QImage& image, int frameCount)
{
    // A null image has two causes, told apart by the count: it is 0 when the user finished before
    // any frame was added, for example during the delay before the first one.
    if (!image.isNull()) {
        environment_.save(image, screen_.scale, sourceApp_);
        environment_.toast(text("스크롤 캡처 완료 · 높이 %1px").arg(QLocale().toString(image.height())),
                           QStringLiteral("arrow.down.to.line"), 1.6);
    } else if (frameCount == 0) {
        environment_.toast(text("찍힌 화면이 없습니다"), kWarning, 1.6);
    } else {
        // Frames were stitched, but the tall image could not be made.
        environment_.toast(text("캡처를 저장하지 못했습니다"), kWarning, 1.6);
    }
    end();
}

// Reached from a failed preparation and from any later grab without an image; either way nothing
// is saved, and the reason is shown.
void ScrollCaptureSession::fail(const QString& reason)
{
    if (finished_)
        return;
    stop();
    environment_.toast(text("스크롤 캡처를 시작하지 못했습니다: %1").arg(reason), kWarning, 3);
    end();
}

void ScrollCaptureSession::stop()
{
    // The two flags differ: running_ is also false before begin, while finished_ marks an ending
    // and blocks a second one.
    running_ = false;
    finished_ = true;
    tearDown();
}

void ScrollCaptureSession::tearDown()
{
    if (!shown_)
        return;
    // Cleared first, so that the destructor's call after stop does not release the keys or show
    // the stack a second time.
    shown_ = false;
    hotKeys_.unregister(kEscapeKeyID);
    hotKeys_.unregister(kReturnKeyID);
    // Later: a click on the panel's own button may be what ends the session.
    for (QWidget* window : {static_cast<QWidget*>(hud_.data()), static_cast<QWidget*>(border_.data())}) {
        if (window) {
            window->hide();
            window->deleteLater();
        }
    }
    hud_ = nullptr;
    border_ = nullptr;
    environment_.keepToastsOut(std::nullopt);
    environment_.setStackHidden(false);
}

void ScrollCaptureSession::end()
{
    // The last step of each ending, since the owner's callback lets go of the session and
    // schedules its deletion.
    if (onEnd)
        onEnd();
}

} // namespace kivano
