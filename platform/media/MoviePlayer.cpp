#include "platform/media/MoviePlayer.h"

#include "platform/module/MediaCalls.h"

#include <algorithm>

namespace kivano {

namespace {

constexpr int kTickMs = 10;

} // namespace

MoviePlayer::MoviePlayer(MediaCalls& media, QObject* parent) : QObject(parent), media_(media)
{
    ticker_.setInterval(kTickMs);
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, &MoviePlayer::tick);
}

MoviePlayer::~MoviePlayer() = default;

bool MoviePlayer::open(const QString& path)
{
    pause();
    decoder_ = media_.openMovieDecoder(path);
    if (!decoder_)
        return false;
    clock_ = media_.makeMovieClock(decoder_->hasSound());
    frame_ = {};
    framePosition_ = 0;
    // The first frame shows at once, before playing starts.
    ticker_.start();
    return true;
}

void MoviePlayer::play()
{
    if (!decoder_ || playing_)
        return;
    // Sought to a range's end that falls between two frames, the frame shown is the one before:
    // the time sought decides, so playing starts over instead of stopping at once.
    if (decoder_->atEnd() || !isInRange(framePosition_) || (sought_ && !isInRange(*sought_)))
        seek(rangeStart_);
    sought_.reset();
    playing_ = true;
    clock_->start(framePosition_);
    ticker_.start();
}

void MoviePlayer::pause()
{
    if (!playing_)
        return;
    playing_ = false;
    clock_->stop();
}

void MoviePlayer::seek(double seconds)
{
    if (!decoder_)
        return;
    decoder_->seek(seconds);
    framePosition_ = seconds;
    if (!playing_)
        sought_ = seconds;
    frame_ = {};
    if (playing_)
        clock_->start(seconds);
    else
        clock_->stop();
    ticker_.start();
}

void MoviePlayer::setRange(double start, std::optional<double> end)
{
    rangeStart_ = std::max(0.0, start);
    rangeEnd_ = end;
}

// A position at the range's end counts as outside: playing from there would stop at once.
bool MoviePlayer::isInRange(double seconds) const
{
    constexpr double kSlack = 1e-3;
    return seconds >= rangeStart_ - kSlack && (!rangeEnd_ || seconds < *rangeEnd_ - kSlack);
}

double MoviePlayer::duration() const
{
    return decoder_ ? decoder_->duration() : 0;
}

double MoviePlayer::position() const
{
    return framePosition_;
}

QSize MoviePlayer::frameSize() const
{
    return decoder_ ? decoder_->frameSize() : QSize();
}

bool MoviePlayer::hasSoundOutput() const
{
    return clock_ && clock_->hasSound();
}

void MoviePlayer::tick()
{
    if (!decoder_)
        return;
    if (playing_)
        clock_->feed(*decoder_);
    if (playing_ && rangeEnd_ && clock_->now() >= *rangeEnd_) {
        framePosition_ = *rangeEnd_; // playing again starts over from the range's start
        pause();
        ticker_.stop();
        emit finished();
        return;
    }
    // While paused only the first frame after an open or a seek is taken.
    const double now = playing_ ? clock_->now() : -1;
    std::optional<MovieDecoder::Frame> due;
    while (auto next = decoder_->peekFrame()) {
        if (!(next->time <= now || (!playing_ && frame_.isNull())))
            break;
        due = std::move(next);
        decoder_->popFrame();
        if (!playing_)
            break;
    }
    if (due) {
        frame_ = due->image;
        framePosition_ = due->time;
        emit frameChanged();
    }
    if (!playing_ && !frame_.isNull())
        ticker_.stop();
    if (playing_ && decoder_->atEnd()) {
        pause();
        ticker_.stop();
        emit finished();
    }
}

} // namespace kivano
