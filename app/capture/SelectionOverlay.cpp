/*
 * Runs one interactive selection at a time over all targets: begin puts a SelectionView into a
 * full-screen frame window for each target, grabs pointer and keyboard through the key view's
 * window, and finish hands one outcome to the waiting completion. The frames may already show
 * frozen copies put up by freeze; begin reuses those frames, and thaw hides them when no selection
 * follows. completion_ is the shared state: while it is set a selection is open, and freeze, thaw
 * and a second begin leave that selection alone. Views end with their selection, whereas frames_
 * is kept for the next one.
 */
#include "app/capture/SelectionOverlay.h"

#include "app/capture/SelectionView.h"
#include "app/services/FocusRestorer.h"
#include "platform/log/Log.h"
#include "platform/process/PerApplication.h"
#include "platform/screens/InputGrab.h"
#include "platform/screens/Monitors.h"
#include "platform/windows/OverlayWindow.h"

#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace kivano {

namespace {

// Another client's grab (an open menu, a drag in progress) usually ends within moments.
constexpr int kGrabAttempts = 25;
// With 25 attempts there are 24 waits of 20 ms, so a grab that stays busy cancels the selection
// after roughly half a second.
constexpr int kGrabRetryMs = 20;

} // namespace

SelectionOverlay& SelectionOverlay::shared()
{
    return PerApplication::object<SelectionOverlay>([] { return new SelectionOverlay; });
}

QList<SelectionView*> SelectionOverlay::windows() const
{
    QList<SelectionView*> views;
    for (const QPointer<SelectionView>& view : windows_)
        if (view)
            views.append(view);
    return views;
}

// With no targets, frames that freeze put up must be hidden here, since no finish will follow to
// do it. When a selection is already open its frames stay, and just the new caller is told
// cancelled.
void SelectionOverlay::begin(const QList<Target>& targets, bool allowsWindowMode, bool clickSelectsScreen,
                             const QString& hint, Completion completion)
{
    if (completion_ || targets.isEmpty()) {
        if (!completion_)
            thaw();
        completion(SelectionOutcome::cancelled());
        return;
    }
    completion_ = std::move(completion);
    FocusRestorer::shared().rememberFrontmostApp();

    // takeFrame moves each match from spare back into frames_, so what remains in spare after the
    // loop belongs to no target.
    QList<QPointer<QWidget>> spare = std::exchange(frames_, {});
    for (const Target& target : targets) {
        QWidget* frame = takeFrame(spare, target.screen);
        auto* view = new SelectionView(target, allowsWindowMode, clickSelectsScreen, hint, this);
        view->setParent(frame);
        view->setGeometry(frame->rect());
        view->setFocusPolicy(Qt::StrongFocus);
        windows_.append(view);
    }
    // Frames of screens that are gone.
    for (const QPointer<QWidget>& frame : std::as_const(spare))
        delete frame;

    // If the pointer is unknown or on none of the targets, the first view keeps the key role.
    const QPoint pointer = Monitors::pointer().value_or(QPoint(-1, -1));
    keyWindow_ = windows_.first();
    for (const QPointer<SelectionView>& view : std::as_const(windows_))
        if (view->target().screen.nativeGeometry.contains(pointer)) {
            keyWindow_ = view;
            break;
        }
    for (const QPointer<SelectionView>& view : std::as_const(windows_)) {
        view->show();
        OverlayWindow::orderFront(view->window());
        // Keys reach the frame holding the grab; it hands them to its view.
        view->setFocus();
    }
    for (const QPointer<SelectionView>& view : std::as_const(windows_))
        view->start(view == keyWindow_);
    // Frozen frames paint from here on, now that they hold their stills.
    for (const QPointer<QWidget>& frame : std::as_const(frames_))
        frame->setUpdatesEnabled(true);
    // A grab that fails outright ends the selection right here, so the completion can run before
    // begin returns.
    grabInput(kGrabAttempts);
}

void SelectionOverlay::freeze(const QList<Screen>& screens, const ScreenSnapshotter::FrozenScreens& copies)
{
    if (completion_)
        return;
    QList<QPointer<QWidget>> spare = std::exchange(frames_, {});
    for (const Screen& screen : screens) {
        const std::shared_ptr<FrozenScreen> copy = copies.value(screen.displayNumber);
        // A screen without a copy gets no frame for now; any frame it had stays in spare and
        // returns to frames_ below, where begin can still find it.
        if (!copy)
            continue;
        QWidget* frame = takeFrame(spare, screen);
        // Until its still comes, Qt would paint whatever its drawing memory last held.
        frame->setUpdatesEnabled(false);
        // Asking for the id creates the native window, without which windowHandle() would be null
        // in the next call.
        frame->winId();
        if (copy->showBehind(frame->windowHandle()))
            OverlayWindow::orderFront(frame);
    }
    frames_ += spare;
}

void SelectionOverlay::thaw()
{
    if (!completion_)
        hideFrames();
}

// Hidden frames let their frozen copies go, and paint again when next shown.
void SelectionOverlay::hideFrames()
{
    for (const QPointer<QWidget>& frame : std::as_const(frames_)) {
        if (!frame)
            continue;
        frame->hide();
        FrozenScreen::clearBehind(frame->windowHandle());
        frame->setUpdatesEnabled(true);
    }
}

// A screen's frame is kept between selections: a new window of a whole screen first has to get
// its drawing memory, which takes longer than painting the still into it.
QWidget* SelectionOverlay::takeFrame(QList<QPointer<QWidget>>& spare, const Screen& screen)
{
    // Frames are matched by geometry, so a screen that was moved or resized gets a new frame and
    // begin deletes the old one.
    const QRect geometry = screen.qscreen ? screen.qscreen->geometry() : QRect();
    QPointer<QWidget> frame;
    for (qsizetype i = 0; i < spare.size(); ++i)
        if (spare[i] && spare[i]->geometry() == geometry) {
            frame = spare.takeAt(i);
            break;
        }
    if (!frame) {
        frame = new QWidget;
        OverlayWindow::configure(frame, OverlayWindow::screenSaverLevel, false);
        frame->setAttribute(Qt::WA_OpaquePaintEvent);
        frame->setWindowTitle(QStringLiteral("Kivano selection"));
        if (screen.qscreen) {
            frame->setScreen(screen.qscreen);
            frame->setGeometry(geometry);
        }
    }
    frames_.append(frame);
    return frame;
}

void SelectionOverlay::grabInput(int attemptsLeft)
{
    // A retry can fire after the selection has ended, and must not grab input for nobody.
    if (!completion_ || !keyWindow_)
        return;
    switch (InputGrab::grab(keyWindow_->window()->windowHandle())) {
    case InputGrab::Result::grabbed:
        return;
    case InputGrab::Result::busy:
        if (attemptsLeft > 1) {
            QTimer::singleShot(kGrabRetryMs, this, [this, attemptsLeft] { grabInput(attemptsLeft - 1); });
            return;
        }
        break;
    case InputGrab::Result::failed:
        break;
    }
    qCWarning(Log::capture()) << "selection: cannot grab pointer and keyboard";
    finish(SelectionOutcome::cancelled());
}

void SelectionOverlay::dragStarted(SelectionView* view)
{
    if (completion_ && view) {
        dragView_ = view;
        InputGrab::confinePointerTo(view->window()->windowHandle());
    }
}

void SelectionOverlay::modifiersChanged(SelectionGeometry::Modifiers modifiers)
{
    if (dragView_)
        dragView_->reshape(modifiers);
}

void SelectionOverlay::dragEnded()
{
    // The pointer goes back to the key window, which may be on another screen than the view that
    // was dragged.
    dragView_.clear();
    if (completion_ && keyWindow_)
        InputGrab::releasePointerConfinement(keyWindow_->window()->windowHandle());
}

void SelectionOverlay::finish(const SelectionOutcome& outcome)
{
    if (!completion_)
        return;
    // Taking the completion out first makes a nested finish return at once and lets the completion
    // itself open a new selection. It runs last, when input is released, the frames are hidden and
    // focus is restored. The views delete themselves on close, but only later through the event
    // loop, so a view whose event handler called finish outlives this call.
    const Completion completion = std::exchange(completion_, nullptr);
    InputGrab::release();
    hideFrames();
    for (const QPointer<SelectionView>& view : std::as_const(windows_))
        if (view)
            view->close();
    windows_.clear();
    keyWindow_.clear();
    dragView_.clear();
    FocusRestorer::shared().restore();
    completion(outcome);
}

} // namespace kivano
