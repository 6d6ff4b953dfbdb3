#include "app/stack/PinPanel.h"

#include "core/stack/PinGeometry.h"
#include "platform/windows/WindowStates.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimer>
#include <cmath>

namespace kivano {

namespace {

// The X11 Lock bit: with Caps Lock on, Ctrl+W and Ctrl+C are not the pin's.
constexpr quint32 kLockMask = 0x2;

bool exactlyCtrl(const QKeyEvent* event)
{
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier
           && !(event->nativeModifiers() & kLockMask);
}

} // namespace

PinPanel::PinPanel(const QUuid& itemID, const QSizeF& aspect, std::function<void()> copy)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , itemID_(itemID)
    , aspect_(aspect)
    , copy_(std::move(copy))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(int(PinGeometry::minWidth), int(PinGeometry::minHeight));
    WindowStates::keepAboveOnAllDesktops(this);
}

void PinPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt writes the size hints afresh when it maps the window, just after this event.
    QTimer::singleShot(0, this, &PinPanel::fixAspect);
}

void PinPanel::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A move Qt made rewrote the size hints too.
    fixAspect();
}

void PinPanel::fixAspect()
{
    WindowStates::fixAspect(this, QSize(qRound(aspect_.width()), qRound(aspect_.height())));
}

void PinPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
    } else if (event->key() == Qt::Key_W && exactlyCtrl(event)) {
        close();
    } else if (event->key() == Qt::Key_C && exactlyCtrl(event)) {
        copy_();
    } else {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void PinPanel::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (onClose)
        std::exchange(onClose, nullptr)();
}

void PinPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Window managers that ignore the aspect hint: the height follows the width.
    const int height = qRound(width() * aspect_.height() / aspect_.width());
    if (std::abs(height - this->height()) > 1)
        resize(width(), height);
    fixAspect();
}

} // namespace kivano
