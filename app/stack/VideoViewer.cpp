#include "app/stack/VideoViewer.h"

#include "platform/media/MoviePlayer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivano {

namespace {

constexpr int kSliderSteps = 1000;

// The current frame, fitted into the view.
class Picture : public QWidget {
public:
    Picture(MoviePlayer* player, QWidget* parent) : QWidget(parent), player_(player) {}
    std::function<void()> onPaint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        const QImage& frame = player_->currentFrame();
        if (frame.isNull())
            return;
        QSizeF size = frame.size();
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(0, 0), size);
        target.moveCenter(QRectF(rect()).center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, frame);
        if (onPaint)
            onPaint();
    }

private:
    MoviePlayer* player_;
};

} // namespace

VideoViewer::VideoViewer(const QString& path, QWidget* parent)
    : PreviewViewer(parent), player_(new MoviePlayer(this))
{
    auto* picture = new Picture(player_, this);
    picture->onPaint = [this] { notePainted(); };
    picture_ = picture;
    playButton_ = new QToolButton(this);
    playButton_->setObjectName("playButton");
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("positionSlider");
    slider_->setRange(0, kSliderSteps);
    // The arrows browse the preview; the controls answer the mouse only.
    playButton_->setFocusPolicy(Qt::NoFocus);
    slider_->setFocusPolicy(Qt::NoFocus);

    auto* controls = new QHBoxLayout;
    controls->addWidget(playButton_);
    controls->addWidget(slider_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture_, 1);
    layout->addLayout(controls);

    opened_ = player_->open(path);
    if (!opened_) {
        playButton_->setEnabled(false);
        slider_->setEnabled(false);
        layout->insertWidget(0, new QLabel(tr("내용을 읽지 못했습니다"), this), 0, Qt::AlignCenter);
        return;
    }
    connect(player_, &MoviePlayer::frameChanged, this, [this] {
        picture_->update();
        updateControls();
    });
    connect(player_, &MoviePlayer::finished, this, &VideoViewer::updateControls);
    connect(playButton_, &QToolButton::clicked, this, [this] {
        player_->isPlaying() ? player_->pause() : player_->play();
        updateControls();
    });
    connect(slider_, &QSlider::sliderMoved, this,
            [this](int value) { player_->seek(player_->duration() * value / kSliderSteps); });
    player_->play();
    updateControls();
}

void VideoViewer::updateControls()
{
    playButton_->setText(player_->isPlaying() ? tr("일시 정지") : tr("재생"));
    if (!slider_->isSliderDown() && player_->duration() > 0)
        slider_->setValue(int(player_->position() / player_->duration() * kSliderSteps));
}

void VideoViewer::paintEvent(QPaintEvent* event)
{
    PreviewViewer::paintEvent(event);
    if (!opened_)
        notePainted();
}

} // namespace kivano
