/*
 * Shows one monitor's frozen picture dimmed, redraws the picker's selection undimmed on top, and
 * forwards mouse and key input to the picker. The selection lives in the shared Picker in root
 * pixels, and its changed signal repaints the view. Input is scaled from widget units to root
 * pixels, painting the other way.
 */
#include "PickerView.h"

#include "Picker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace kivano {

PickerView::PickerView(Picker& picker, QRect native, QImage frozen, QScreen* screen)
    : QWidget(nullptr, Qt::BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , picker_(picker)
    , native_(native)
    , frozen_(std::move(frozen))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    if (screen) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }
    connect(&picker_, &Picker::changed, this, qOverload<>(&QWidget::update));
}

QPoint PickerView::nativeOf(QPointF local) const
{
    // Widths alone set the scale for both axes; max avoids dividing by zero. With a 3840-pixel
    // monitor at x 1920 and a 1920-wide widget, local x 100 becomes 1920 + 200 = 2120.
    const double ratio = double(native_.width()) / std::max(1, width());
    return native_.topLeft() + QPoint(int(std::lround(local.x() * ratio)), int(std::lround(local.y() * ratio)));
}

void PickerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(rect(), frozen_);
    painter.fillRect(rect(), QColor(0, 0, 0, 60));
    const std::optional<QRect> selection = picker_.selection();
    if (!selection)
        return;
    const double ratio = double(width()) / std::max(1, native_.width());
    const QRect local = selection->translated(-native_.topLeft());
    const QRectF shown(local.x() * ratio, local.y() * ratio, local.width() * ratio, local.height() * ratio);
    // The source rectangle is in image pixels, so frozen_ must hold one pixel per root pixel.
    painter.drawImage(shown, frozen_, QRectF(local));
    if (picker_.inWindowMode())
        painter.fillRect(shown, QColor(80, 150, 255, 70));
    painter.setPen(QPen(QColor(255, 255, 255), 1));
    // The outline lands one unit past the right and bottom edges, hence the shrink.
    painter.drawRect(shown.adjusted(0, 0, -1, -1));
}

void PickerView::mousePressEvent(QMouseEvent* event)
{
    picker_.press(nativeOf(event->position()), event->button());
}

void PickerView::mouseMoveEvent(QMouseEvent* event)
{
    picker_.move(nativeOf(event->position()));
}

void PickerView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        picker_.release(nativeOf(event->position()));
}

void PickerView::keyPressEvent(QKeyEvent* event)
{
    picker_.key(event->key());
}

} // namespace kivano
