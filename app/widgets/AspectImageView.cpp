/*
 * Paints an image into the widget according to its gravity. targetRect() works out the place in
 * widget coordinates, and paintEvent() keeps a pixmap scaled to that size in device pixels. The
 * setters clear this pixmap and ask for a repaint.
 */
#include "app/widgets/AspectImageView.h"

#include <QPainter>

#include <cmath>

namespace kivano {

AspectImageView::AspectImageView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AspectImageView::setImage(const QImage& image)
{
    image_ = image;
    // paintEvent() compares only size and pixel ratio, so without this a new image of the same
    // size would show the old pixels.
    scaled_ = QPixmap();
    update();
}

void AspectImageView::setGravity(Gravity gravity)
{
    gravity_ = gravity;
    scaled_ = QPixmap();
    update();
}

QRect AspectImageView::targetRect() const
{
    if (gravity_ == Gravity::resize || image_.isNull())
        return rect();
    // Cross-multiplying compares the shapes without division, in 64 bits to avoid overflow. A
    // 100x300 image in a 200x200 view gives 60000 > 20000, so it is taller and becomes 200x600
    // from the top.
    const bool taller = qint64(image_.height()) * width() > qint64(height()) * image_.width();
    if (gravity_ == Gravity::resizeAspectTop && taller)
        return QRect(QPoint(0, 0), image_.size().scaled(width(), 0, Qt::KeepAspectRatioByExpanding));
    const QSize fitted = image_.size().scaled(
        size(), gravity_ == Gravity::resizeAspectFill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void AspectImageView::paintEvent(QPaintEvent*)
{
    if (image_.isNull())
        return;
    const QRect target = targetRect();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(int(std::lround(target.width() * ratio)), int(std::lround(target.height() * ratio)));
    if (pixels.isEmpty())
        return;
    if (scaled_.size() != pixels || scaled_.devicePixelRatio() != ratio) {
        scaled_ = QPixmap::fromImage(image_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scaled_.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.drawPixmap(target.topLeft(), scaled_);
}

} // namespace kivano
