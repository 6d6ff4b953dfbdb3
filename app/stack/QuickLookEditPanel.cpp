#include "app/stack/QuickLookEditPanel.h"

#include "app/stack/FloatingPanel.h"
#include "app/stack/PreviewPanel.h"
#include "core/stack/QuickLookEditPlacement.h"
#include "core/foundation/ScreenCoordinates.h"
#include "platform/windows/FrameWatch.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace kivano {

namespace {

using ScreenCoordinates::flipped;

bool isTab(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
}

} // namespace

QuickLookEditPanel::QuickLookEditPanel(PreviewPanel* preview, std::function<void()> edit)
    : QWidget(preview, Qt::Tool | Qt::FramelessWindowHint), preview_(preview)
{
    setObjectName("quickLookEditPanel");
    setAttribute(Qt::WA_ShowWithoutActivating);
    button_ = new QPushButton(tr("편집…"), this);
    button_->setObjectName("editButton");
    button_->setAutoDefault(false);
    connect(button_, &QPushButton::clicked, this, [edit] { edit(); });
    const QSize hint = button_->sizeHint();
    resize(std::max(hint.width() + 8, 64), hint.height() + 6);
    button_->setGeometry(rect().adjusted(4, 3, -4, -3));
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, &QuickLookEditPanel::updatePlacement);
    // The button keeps to the preview's frame, which the window manager may draw, change or take
    // away after the preview was placed, without moving the preview itself.
    connect(new FrameWatch(preview, this), &FrameWatch::frameChanged, this, &QuickLookEditPanel::updatePlacement);
}

QuickLookEditPanel::~QuickLookEditPanel()
{
    qApp->removeEventFilter(this);
}

void QuickLookEditPanel::dismiss()
{
    qApp->removeEventFilter(this);
    disconnect(qApp, nullptr, this, nullptr);
    showsImage_ = false;
    keyboardFocus_ = false;
    hide();
}

bool QuickLookEditPanel::hostsButton() const
{
    if (!preview_ || !preview_->isVisible())
        return false;
    const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    // After full screen was seen, the preview's window-mode frame is trusted only while we are
    // in front: the window manager may still be restoring it.
    if (preview_->isFullScreen() || hasShownFullScreen_)
        return active;
    return true;
}

QRect QuickLookEditPanel::placement() const
{
    QScreen* screen = preview_->screen();
    const QRect screenFrame = screen->geometry();
    const QRectF visible = flipped(screen->availableGeometry(), screenFrame);
    // The window's own frame: the widget's is brought up to date only when the preview moves.
    const QWindow* window = preview_->windowHandle();
    const QRectF host = flipped(window ? window->frameGeometry() : preview_->frameGeometry(), screenFrame);
    QRectF frame;
    if (preview_->isFullScreen()) {
        QList<QRectF> avoiding;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (qobject_cast<FloatingPanel*>(window) && window->isVisible())
                avoiding.append(flipped(window->frameGeometry(), screenFrame));
        }
        frame = QuickLookEditPlacement::frame(visible.intersected(host), size(), avoiding);
    } else {
        frame = QuickLookEditPlacement::windowFrame(visible, host, size());
    }
    return flipped(frame, screenFrame).toRect();
}

void QuickLookEditPanel::updatePlacement()
{
    if (preview_ && preview_->isFullScreen())
        hasShownFullScreen_ = true;
    if (!showsImage_ || !hostsButton()) {
        hidePanel();
        return;
    }
    const QPoint origin = placement().topLeft();
    if (pos() != origin)
        move(origin);
    if (!isVisible()) {
        show();
        raise();
    }
}

void QuickLookEditPanel::raiseIfShown()
{
    if (isVisible())
        raise();
}

void QuickLookEditPanel::hidePanel()
{
    if (keyboardFocus_ && isActiveWindow())
        giveFocusBack();
    keyboardFocus_ = false;
    firstTabWidget_.clear();
    if (isVisible())
        hide();
}

void QuickLookEditPanel::giveFocusBack()
{
    keyboardFocus_ = false;
    firstTabWidget_.clear();
    if (!preview_)
        return;
    preview_->activateWindow();
    if (previousFocus_)
        previousFocus_->setFocus(Qt::TabFocusReason);
}

void QuickLookEditPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        button_->click();
        return;
    }
    giveFocusBack();
    if (!isTab(event) && preview_) {
        QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                       ushort(event->count()));
        QApplication::sendEvent(preview_, &copy);
    }
}

bool QuickLookEditPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == button_ && event->type() == QEvent::KeyPress) {
        // The focused button would keep Space (a click), the arrows and Tab for itself: only
        // Return is the button's, every other key gives the focus back to the preview first.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return false;
        keyPressEvent(key);
        return true;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !preview_ || widget->window() != preview_)
        return false;
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
        if (widget == preview_)
            updatePlacement();
        return false;
    case QEvent::ZOrderChange:
    case QEvent::WindowActivate:
        // The preview raised, by the program or by the window manager as it activates it, goes
        // over the button, transient for it though the button is: the button goes back on top,
        // after whatever activation request follows the raise.
        if (widget == preview_)
            QMetaObject::invokeMethod(this, &QuickLookEditPanel::raiseIfShown, Qt::QueuedConnection);
        return false;
    case QEvent::KeyPress:
        return isVisible() && isTab(static_cast<QKeyEvent*>(event)) && handleTab(static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

QWidget* QuickLookEditPanel::nextFocus(QWidget* from, bool forward) const
{
    QWidget* candidate = from;
    do {
        candidate = forward ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (candidate->window() == preview_ && candidate->isVisible() && candidate->isEnabled()
            && (candidate->focusPolicy() & Qt::TabFocus))
            return candidate;
    } while (candidate != from);
    return nullptr;
}

bool QuickLookEditPanel::handleTab(QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const bool forward = event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier);
    QWidget* current = preview_->focusWidget();
    QWidget* next = nextFocus(current ? current : preview_.data(), forward);
    if (!next || next == current || next == firstTabWidget_) {
        // The preview's controls have all had their turn: the button's comes now.
        previousFocus_ = current;
        keyboardFocus_ = true;
        activateWindow();
        button_->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (!firstTabWidget_)
        firstTabWidget_ = current ? current : next;
    return false;
}

} // namespace kivano
