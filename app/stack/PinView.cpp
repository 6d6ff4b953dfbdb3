/*
 * Shows a pinned image and turns pointer input into changes of the window around it. Moving,
 * resizing, zooming and opacity all act on window(), not on this widget, whose children are then
 * laid out again in resizeEvent. A drag is kept in drag_ from press to release, or until the
 * window manager takes it over. The wheel and the menu share setOpacity, which also brings up the
 * label.
 */
#include "app/stack/PinView.h"

#include "app/widgets/AspectImageView.h"
#include "app/widgets/ClosureMenuItem.h"
#include "app/widgets/OverlayButton.h"
#include "app/services/Theme.h"
#include "core/stack/PinGeometry.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QWindow>

namespace kivano {

namespace {

constexpr int kCornerRadius = 8;
// Width of the strip along each side where a press resizes instead of moving.
constexpr int kEdge = 6;
constexpr int kFadeMs = 150;
constexpr int kLabelHoldMs = 900;

// No start value is set, so the fade begins at the current opacity, and turning back halfway does
// not jump. The animation deletes itself when it ends, and goes with the effect if that is
// destroyed first.
void fade(QGraphicsOpacityEffect* effect, qreal alpha)
{
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(kFadeMs);
    animation->setEndValue(alpha);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace

PinView::PinView(const QUuid& itemID, const QImage& image, Actions actions, QWidget* parent)
    : QWidget(parent), itemID_(itemID), actions_(std::move(actions))
{
    setMouseTracking(true);
    // Created before the button and the label, so that both are stacked above the image.
    imageView_ = new AspectImageView(this);
    imageView_->setGravity(AspectImageView::Gravity::resize);
    imageView_->setImage(image);

    closeButton_ = new OverlayButton({}, "xmark", OverlayButton::Style::circle, tr("닫기 (ESC)"), this);
    closeButton_->setObjectName("closeButton");
    closeButton_->onClick = [this] { window()->close(); };
    closeOpacity_ = new QGraphicsOpacityEffect(closeButton_);
    closeOpacity_->setOpacity(0);
    closeButton_->setGraphicsEffect(closeOpacity_);

    opacityLabel_ = new QLabel(this);
    opacityLabel_->setObjectName("opacityLabel");
    QFont font = Theme::systemFont(11, QFont::DemiBold);
    font.setStyleHint(QFont::Monospace);
    opacityLabel_->setFont(font);
    opacityLabel_->setAlignment(Qt::AlignCenter);
    opacityLabel_->setStyleSheet("color: white; background: rgba(0, 0, 0, 140); border-radius: 9px;");
    labelOpacity_ = new QGraphicsOpacityEffect(opacityLabel_);
    labelOpacity_->setOpacity(0);
    opacityLabel_->setGraphicsEffect(labelOpacity_);

    // One shot, started by showOpacity: the label fades once the hold time has passed since the
    // last change.
    hideLabel_.setSingleShot(true);
    hideLabel_.setInterval(kLabelHoldMs);
    connect(&hideLabel_, &QTimer::timeout, this, [this] { fade(labelOpacity_, 0); });
}

void PinView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    imageView_->setGeometry(rect());
    closeButton_->setGeometry(8, 8, 24, 24);
    // Centred near the top, from y 12 to 30: in a window 300 wide the label starts at x 120.
    opacityLabel_->setGeometry((width() - 60) / 2, 30 - 18, 60, 18);
}

void PinView::paintEvent(QPaintEvent*)
{
    // The image view fills the window; only the thin light outline is drawn here, over it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 89), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

void PinView::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    fadeCloseButton(1);
}

void PinView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    fadeCloseButton(0);
}

void PinView::fadeCloseButton(qreal alpha)
{
    fade(closeOpacity_, alpha);
}

// In a window 300 wide, x from 0 to 5 is the left edge and x from 294 the right. A corner gives
// two edges at once, and the inside gives none, which the drag takes as a move.
Qt::Edges PinView::edgesAt(const QPoint& p) const
{
    Qt::Edges edges;
    if (p.x() < kEdge)
        edges |= Qt::LeftEdge;
    if (p.x() >= width() - kEdge)
        edges |= Qt::RightEdge;
    if (p.y() < kEdge)
        edges |= Qt::TopEdge;
    if (p.y() >= height() - kEdge)
        edges |= Qt::BottomEdge;
    return edges;
}

void PinView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The window manager gets the move only once the pointer moves: started on a mere click, it
    // may outlive the release and take the next Esc for itself.
    drag_ = Drag{event->globalPosition().toPoint(), window()->geometry(), edgesAt(event->position().toPoint())};
}

// Nothing happens until the pointer has travelled the start distance. Then the window manager is
// asked once to take over; if it declines, the geometry is set here for the rest of the drag.
void PinView::mouseMoveEvent(QMouseEvent* event)
{
    if (!drag_ || !(event->buttons() & Qt::LeftButton))
        return;
    // Measured from the press, like the stored frame, and not from the previous event, so rounding
    // does not add up over a long drag.
    const QPoint moved = event->globalPosition().toPoint() - drag_->pointer;
    if (!drag_->byHand) {
        if (moved.manhattanLength() < QApplication::startDragDistance())
            return;
        QWindow* handle = window()->windowHandle();
        const bool managed = drag_->edges ? handle->startSystemResize(drag_->edges) : handle->startSystemMove();
        if (managed) {
            // The window manager now follows the pointer itself, so later moves of this drag must
            // do nothing here.
            drag_.reset();
            return;
        }
        // Remembered so that the distance check and the request are not repeated: a pointer coming
        // back near its starting point still moves the window.
        drag_->byHand = true;
    }
    if (!drag_->edges) {
        window()->move(drag_->frame.topLeft() + moved);
        return;
    }
    // Each setter moves one side and leaves the opposite one in place: with x 100 and width 300,
    // pulling the left edge by -20 gives x 80 and width 320.
    QRect frame = drag_->frame;
    if (drag_->edges & Qt::LeftEdge)
        frame.setLeft(frame.left() + moved.x());
    if (drag_->edges & Qt::RightEdge)
        frame.setRight(frame.right() + moved.x());
    if (drag_->edges & Qt::TopEdge)
        frame.setTop(frame.top() + moved.y());
    if (drag_->edges & Qt::BottomEdge)
        frame.setBottom(frame.bottom() + moved.y());
    window()->setGeometry(frame);
}

void PinView::mouseReleaseEvent(QMouseEvent*)
{
    drag_.reset();
}

// Qt sends the second press here instead of to mousePressEvent, so drag_ stays empty and no move
// can start from it.
void PinView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && actions_.open)
        actions_.open();
}

void PinView::wheelEvent(QWheelEvent* event)
{
    const double d = PinGeometry::wheelDelta(event->pixelDelta(), event->angleDelta());
    // The delta becomes a factor around 1, so 0.1 zooms by 1.1. Without Ctrl it changes the
    // window's present opacity, carrying on from whatever the menu last set.
    if (event->modifiers() & Qt::ControlModifier)
        zoom(1 + d);
    else
        setOpacity(PinGeometry::opacity(window()->windowOpacity(), d));
    event->accept();
}

// A touchpad pinch arrives as small steps relative to the current size: a value of 0.05 zooms by
// 1.05. Other gestures go on to QWidget.
bool PinView::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoom(1 + gesture->value());
            return true;
        }
    }
    return QWidget::event(event);
}

void PinView::zoom(double factor)
{
    window()->setGeometry(PinGeometry::zoomed(window()->geometry(), factor).toRect());
}

void PinView::setOpacity(double opacity)
{
    // Set first, because the label's text is read back from the window.
    window()->setWindowOpacity(opacity);
    showOpacity();
}

void PinView::showOpacity()
{
    opacityLabel_->setText(PinGeometry::opacityText(window()->windowOpacity()));
    labelOpacity_->setOpacity(1);
    // Starting a running timer begins the wait again, so the label stays up while the wheel keeps
    // turning.
    hideLabel_.start();
}

QMenu* PinView::menu()
{
    auto* menu = new QMenu;
    auto add = [menu](const QString& title, const QString& symbol, std::function<void()> handler) {
        menu->addAction(new ClosureMenuItem(title, symbol, {}, Qt::NoModifier, std::move(handler), menu));
    };
    add(tr("복사"), "doc.on.doc", actions_.copy);
    add(tr("기본 앱으로 열기"), "eye", actions_.open);
    menu->addSeparator();
    // The titles show whole percents and the handlers pass fractions: 75 sets an opacity of 0.75.
    for (const int percent : {100, 75, 50, 25})
        add(tr("투명도 %1%").arg(percent), {}, [this, percent] { setOpacity(percent / 100.0); });
    menu->addSeparator();
    add(tr("닫기"), "xmark", [this] { window()->close(); });
    return menu;
}

void PinView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* shown = menu();
    // popup returns at once while the menu is still open, so the menu, owned by this caller, is
    // left to delete itself when it closes.
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(event->globalPos());
}

} // namespace kivano
