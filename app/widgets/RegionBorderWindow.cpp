#include "app/widgets/RegionBorderWindow.h"

#include "app/services/Theme.h"
#include "platform/windows/OverlayWindow.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

namespace kivano {

namespace {

constexpr qreal kLineWidth = 3;
constexpr qreal kDashOn = 10;
constexpr qreal kDashOff = 6;

// The dashes: a 3-point line along the window's edge inset by 1.5 points, so the line lies
// wholly in the 4-point band outside the region and is never clipped.
QRegion dashes(const QSize& size)
{
    QPainterPath outline;
    outline.addRect(QRectF(QPointF(0, 0), size).adjusted(1.5, 1.5, -1.5, -1.5));
    QPainterPathStroker stroker;
    stroker.setWidth(kLineWidth);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::MiterJoin);
    stroker.setDashPattern({kDashOn / kLineWidth, kDashOff / kLineWidth});
    QRegion region;
    for (const QPolygonF& polygon : stroker.createStroke(outline).toFillPolygons())
        region += QRegion(polygon.toPolygon());
    return region;
}

} // namespace

RegionBorderWindow::RegionBorderWindow(const QRect& region)
{
    OverlayWindow::configure(this, OverlayWindow::statusLevel, true);
    setGeometry(region.adjusted(-kOutset, -kOutset, kOutset, kOutset));
    setMask(dashes(size()));
}

void RegionBorderWindow::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Theme::accent());
}

} // namespace kivano
