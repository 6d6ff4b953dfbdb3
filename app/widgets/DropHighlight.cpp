/*
 * Keeps a border-only child widget the size of its parent: an event filter on the parent follows
 * each resize, and setShown refits and raises it before showing it.
 */
#include "app/widgets/DropHighlight.h"

#include "app/services/Theme.h"

#include <QEvent>
#include <QPainter>

namespace kivano {

DropHighlight::DropHighlight(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    parent->installEventFilter(this);
}

void DropHighlight::setShown(bool shown)
{
    if (shown) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    setVisible(shown);
}

bool DropHighlight::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DropHighlight::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A pen is centred on its path, so moving the path in by half of 4, which is 2, keeps the
    // whole line inside the widget.
    const qreal half = kWidth / 2.0;
    painter.setPen(QPen(Theme::accent(), kWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

} // namespace kivano
