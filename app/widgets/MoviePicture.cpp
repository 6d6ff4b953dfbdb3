/*
 * Repaints when the player reports a new frame and draws the current one as large as fits without
 * distortion.
 */
#include "app/widgets/MoviePicture.h"

#include "platform/media/MoviePlayer.h"

#include <QPainter>

namespace kivano {

MoviePicture::MoviePicture(MoviePlayer* player, QWidget* parent)
    : QWidget(parent)
    , player_(player)
{
    connect(player_, &MoviePlayer::frameChanged, this, qOverload<>(&QWidget::update));
}

void MoviePicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QImage& frame = player_->currentFrame();
    if (frame.isNull())
        return;
    QSizeF size = frame.size();
    // A 1920 by 1080 frame in an 800 by 800 view becomes 800 by 450, with 175 of black above and
    // below.
    size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    QRectF target(QPointF(0, 0), size);
    target.moveCenter(QRectF(rect()).center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
    if (onPaint)
        onPaint();
}

} // namespace kivano
