#include "app/widgets/HUDPanel.h"

#include "platform/windows/OverlayWindow.h"

#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace kivano {

namespace {

// The dark heads-up material: a flat fill standing in for the blur. Without a compositor the
// window cannot be translucent, so the fill is opaque and the window's shape rounds the corners.
class HUDEffectView : public QWidget {
public:
    HUDEffectView(QWidget* parent, int cornerRadius, bool translucent)
        : QWidget(parent), cornerRadius_(cornerRadius), translucent_(translucent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(translucent_ ? QColor(24, 24, 26, 215) : QColor(32, 32, 34));
        painter.drawRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    }

private:
    int cornerRadius_;
    bool translucent_;
};

} // namespace

HUDPanel::HUDPanel(QSize size, bool ignoresMouse, int cornerRadius)
    : cornerRadius_(cornerRadius), translucent_(OverlayWindow::hasCompositor())
{
    OverlayWindow::configure(this, OverlayWindow::popUpMenuLevel, ignoresMouse);
    if (translucent_)
        setAttribute(Qt::WA_TranslucentBackground);
    effect_ = new HUDEffectView(this, cornerRadius, translucent_);
    resize(size);
}

void HUDPanel::resizeEvent(QResizeEvent* event)
{
    effect_->setGeometry(rect());
    if (!translucent_) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), event->size()), cornerRadius_, cornerRadius_);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
    QWidget::resizeEvent(event);
}

} // namespace kivano
