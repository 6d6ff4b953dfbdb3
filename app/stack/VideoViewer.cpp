/*
 * Plays a movie inside the preview and ties a button and a slider to its player. The player's
 * frame signals drive updateControls(), while clicks and slider drags go back to the player. The
 * preview learns of painting through notePainted(), called by the picture or, if the movie didn't
 * open, by the viewer itself.
 */
#include "app/stack/VideoViewer.h"

#include "app/widgets/MoviePicture.h"
#include "platform/media/MoviePlayer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivano {

namespace {

// The slider shows a fraction of the duration: position 2 of 8 gives 250, and dragging to 750
// seeks to 6.
constexpr int kSliderSteps = 1000;

} // namespace

VideoViewer::VideoViewer(const QString& path, MediaCalls& media, QWidget* parent)
    : PreviewViewer(parent), player_(new MoviePlayer(media, this))
{
    auto* picture = new MoviePicture(player_, this);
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
    // The controls stay visible but disabled under the message, and no signal is connected, so
    // nothing asks the unopened player to play or seek.
    if (!opened_) {
        playButton_->setEnabled(false);
        slider_->setEnabled(false);
        layout->insertWidget(0, new QLabel(tr("내용을 읽지 못했습니다"), this), 0, Qt::AlignCenter);
        return;
    }
    connect(player_, &MoviePlayer::frameChanged, this, &VideoViewer::updateControls);
    connect(player_, &MoviePlayer::finished, this, &VideoViewer::updateControls);
    connect(playButton_, &QToolButton::clicked, this, [this] {
        player_->isPlaying() ? player_->pause() : player_->play();
        updateControls();
    });
    // sliderMoved comes from the user's drag only. With valueChanged, each setValue() in
    // updateControls() would seek the movie again.
    connect(slider_, &QSlider::sliderMoved, this,
            [this](int value) { player_->seek(player_->duration() * value / kSliderSteps); });
    player_->play();
    updateControls();
}

void VideoViewer::updateControls()
{
    playButton_->setText(player_->isPlaying() ? tr("일시 정지") : tr("재생"));
    // Playback leaves the handle alone while the user holds it, and a duration of 0 would mean
    // dividing by zero.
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
