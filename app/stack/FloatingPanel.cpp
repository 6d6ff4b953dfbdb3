/*
 * Wraps one content widget in an overlay window and clips that window to rounded corners. The
 * constructor configures the window before filling it, and adding the content to the layout makes
 * it a child that the panel owns.
 */
#include "app/stack/FloatingPanel.h"

#include "platform/windows/OverlayWindow.h"

#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kivano {

FloatingPanel::FloatingPanel(QWidget* content, int cornerRadius)
    : content_(content)
    , cornerRadius_(cornerRadius)
{
    OverlayWindow::configure(this, OverlayWindow::statusLevel, false);
    // Translucent fills need a compositor; without one the content paints opaque.
    if (OverlayWindow::hasCompositor())
        setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

void FloatingPanel::orderFront()
{
    OverlayWindow::orderFront(this);
}

void FloatingPanel::orderOut()
{
    hide();
}

// A mask does not scale with the window, so it is rebuilt for the new size; a radius of 0 or less
// leaves the panel rectangular.
void FloatingPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (cornerRadius_ <= 0)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(event->size())), cornerRadius_, cornerRadius_);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

} // namespace kivano
