#include "platform/media/MoviePlayer.h"

#include "platform/media/MovieDecoder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <algorithm>

namespace kivano {

namespace {

constexpr int kTickMs = 10;

} // namespace

// The playing time: the audio output's while it plays sound (the sound then never drifts from the
// picture), else a steady clock: without an output, and from where the output stopped once it has
// played all the sound it was given (a sound track shorter than the picture, or a decoder behind).
class MovieClock {
public:
    explicit MovieClock(bool wantsSound)
    {
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (!wantsSound || output.isNull())
            return;
        QAudioFormat format;
        format.setSampleRate(MovieDecoder::sampleRate);
        format.setChannelCount(MovieDecoder::channels);
        format.setSampleFormat(QAudioFormat::Int16);
        if (output.isFormatSupported(format))
            sink_ = std::make_unique<QAudioSink>(output, format);
    }

    bool hasSound() const { return sink_ != nullptr; }

    void start(double from)
    {
        base_ = from;
        running_ = true;
        steady_.start();
        written_ = processedBase_ = 0;
        if (sink_) {
            sink_->stop();
            device_ = sink_->start();
            if (!device_ || sink_->error() != QAudio::NoError) {
                sink_.reset(); // the output is unusable: play on silently
                device_ = nullptr;
            }
        }
        onSink_ = device_ != nullptr;
    }

    void stop()
    {
        base_ = now();
        running_ = false;
        if (sink_)
            sink_->stop();
        device_ = nullptr;
    }

    double now() const
    {
        if (!running_)
            return base_;
        if (onSink_)
            return base_ + double(sink_->processedUSecs() - processedBase_) / 1e6;
        return base_ + steady_.nsecsElapsed() / 1e9;
    }

    // Moves decoded sound on to the output; without one it is thrown away.
    void feed(MovieDecoder& decoder)
    {
        if (!device_) {
            decoder.takeSound(1 << 30);
            return;
        }
        const qint64 room = sink_->bytesFree();
        const QByteArray sound = room > 0 ? decoder.takeSound(room & ~qint64(3)) : QByteArray();
        if (!sound.isEmpty()) {
            if (!onSink_)
                followSink(true);
            written_ += sound.size();
            device_->write(sound);
        } else if (onSink_ && room >= sink_->bufferSize() && sink_->processedUSecs() >= writtenUSecs()) {
            followSink(false);
        }
    }

private:
    // The time goes on from where it is now, kept by the output or by the steady clock.
    void followSink(bool sink)
    {
        base_ = now();
        steady_.restart();
        processedBase_ = sink_->processedUSecs();
        written_ = 0;
        onSink_ = sink;
    }

    qint64 writtenUSecs() const
    {
        return processedBase_ + written_ * 1'000'000 / (MovieDecoder::sampleRate * MovieDecoder::channels * 2);
    }

    std::unique_ptr<QAudioSink> sink_;
    QIODevice* device_ = nullptr;
    QElapsedTimer steady_;
    double base_ = 0;
    bool running_ = false;
    bool onSink_ = false;      // the output keeps the time
    qint64 processedBase_ = 0; // the output's count when it began keeping the time
    qint64 written_ = 0;       // bytes given to the output since then
};

MoviePlayer::MoviePlayer(QObject* parent) : QObject(parent)
{
    ticker_.setInterval(kTickMs);
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, &MoviePlayer::tick);
}

MoviePlayer::~MoviePlayer() = default;

bool MoviePlayer::open(const QString& path)
{
    pause();
    decoder_ = MovieDecoder::open(path);
    if (!decoder_)
        return false;
    clock_ = std::make_unique<MovieClock>(decoder_->hasSound());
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
