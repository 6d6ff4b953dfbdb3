/*
 * Tells the playback time of a movie and passes its decoded sound to the audio output. Time comes
 * from a steady timer until the output reports progress, then from the sound played, and from the
 * timer again once the sound has run out. Each switch moves `base_` to the current time and
 * restarts the counts measured from it, so time runs on without a jump. feed has to be called
 * repeatedly during playback: it supplies the sound and also makes these switches.
 */
#include "platform/media/MovieClock.h"

#include "platform/media/MovieDecoder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QMediaDevices>

namespace kivano {

namespace {

// Two bytes per sample, matching the Int16 format asked for in defaultOutput.
constexpr qint64 kBytesPerSecond = qint64(MovieDecoder::sampleRate) * MovieDecoder::channels * 2;
constexpr qint64 kFrameBytes = MovieDecoder::channels * 2;
// How far the output may be behind the picture when it begins to play: one frame at 30 fps.
constexpr double kInStep = 1.0 / 30;

// Rounds down to whole frames, since a partial one would swap channels in all that follows: with
// frames of 4 bytes, 1003 becomes 1000.
qint64 bytesOf(double seconds)
{
    return qint64(seconds * double(kBytesPerSecond)) / kFrameBytes * kFrameBytes;
}

// The default audio output through Qt.
class AudioSinkOutput final : public MovieClock::Output {
public:
    explicit AudioSinkOutput(std::unique_ptr<QAudioSink> sink) : sink_(std::move(sink)) {}

    bool start() override
    {
        sink_->stop();
        device_ = sink_->start();
        return device_ && sink_->error() == QAudio::NoError;
    }
    void stop() override
    {
        sink_->stop();
        device_ = nullptr;
    }
    qint64 processedUSecs() const override { return sink_->processedUSecs(); }
    qint64 bytesFree() const override { return sink_->bytesFree(); }
    qint64 bufferSize() const override { return sink_->bufferSize(); }
    void write(const QByteArray& sound) override { device_->write(sound); }

private:
    std::unique_ptr<QAudioSink> sink_;
    // Belongs to the sink and is valid only between its start and stop.
    QIODevice* device_ = nullptr;
};

// Null without a device or when it does not support the decoder's format; the clock then runs
// silently on the timer.
std::unique_ptr<MovieClock::Output> defaultOutput()
{
    const QAudioDevice output = QMediaDevices::defaultAudioOutput();
    if (output.isNull())
        return nullptr;
    QAudioFormat format;
    format.setSampleRate(MovieDecoder::sampleRate);
    format.setChannelCount(MovieDecoder::channels);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!output.isFormatSupported(format))
        return nullptr;
    return std::make_unique<AudioSinkOutput>(std::make_unique<QAudioSink>(output, format));
}

} // namespace

std::unique_ptr<MovieClock> MovieClock::make(bool wantsSound)
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return std::make_unique<MovieClock>(wantsSound ? defaultOutput() : nullptr, [timer] { return timer->nsecsElapsed(); });
}

MovieClock::MovieClock(std::unique_ptr<Output> output, Ticks ticks)
    : output_(std::move(output))
    , ticks_(std::move(ticks))
{
}

MovieClock::~MovieClock() = default;

bool MovieClock::hasSound() const
{
    return output_ != nullptr;
}

void MovieClock::start(double from)
{
    base_ = from;
    running_ = true;
    // Taken before the output starts, so the time the device needs to open counts as picture time;
    // catchUp makes up for it.
    steadyBase_ = ticks_();
    written_ = processedBase_ = skip_ = 0;
    moved_ = false;
    if (output_) {
        playing_ = output_->start();
        if (!playing_)
            output_.reset(); // the output is unusable: play on silently
    }
    onSink_ = playing_;
}

void MovieClock::stop()
{
    // Read while still running: afterwards now() returns only `base_`.
    base_ = now();
    running_ = false;
    if (output_)
        output_->stop();
    playing_ = false;
}

double MovieClock::steadyNow() const
{
    return base_ + double(ticks_() - steadyBase_) / 1e9;
}

double MovieClock::now() const
{
    if (!running_)
        return base_;
    if (onSink_ && moved_)
        return base_ + double(output_->processedUSecs() - processedBase_) / 1e6;
    return steadyNow();
}

void MovieClock::feed(MovieDecoder& decoder)
{
    if (!playing_) {
        // Without an output the sound is still taken and dropped, so that it does not pile up in
        // the decoder.
        decoder.takeSound(1 << 30);
        return;
    }
    if (onSink_ && !moved_ && output_->processedUSecs() > processedBase_)
        catchUp();
    while (skip_ > 0) {
        const qint64 skipped = decoder.takeSound(skip_).size();
        // Nothing more is decoded yet; the rest of the skip waits for the next call, and until
        // then `room` stays 0 so that no later sound is written.
        if (skipped == 0)
            break;
        skip_ -= skipped;
    }
    const qint64 room = skip_ > 0 ? 0 : output_->bytesFree();
    // Cut to a multiple of four bytes: room for 1027 takes 1024.
    const QByteArray sound = room > 0 ? decoder.takeSound(room & ~qint64(3)) : QByteArray();
    if (!sound.isEmpty()) {
        // Sound is back after a gap. The switch comes before the counting because it sets
        // `written_` to zero.
        if (!onSink_)
            followSink(true);
        written_ += sound.size();
        output_->write(sound);
    } else if (onSink_ && moved_ && room >= output_->bufferSize() && output_->processedUSecs() >= writtenUSecs()) {
        // The buffer is empty and all that was given has been played, so the output's count would
        // stand still; the timer carries the time on.
        followSink(false);
    }
}

// Runs when the output first reports progress and compares it with the timer, which has led the
// picture so far. A lag of up to one frame is accepted, and now() follows the sound from then on.
void MovieClock::catchUp()
{
    const double picture = steadyNow();
    const double heard = base_ + double(output_->processedUSecs() - processedBase_) / 1e6;
    moved_ = true;
    if (picture - heard <= kInStep)
        return;
    // What the output holds is behind the picture: it is dropped, and the sound goes on from the
    // picture's time, after silence up to the end of what was given or past sound not yet given.
    const double given = base_ + double(written_) / double(kBytesPerSecond);
    output_->stop();
    playing_ = output_->start();
    if (!playing_) {
        output_.reset();
        onSink_ = false;
        return;
    }
    base_ = picture;
    steadyBase_ = ticks_();
    processedBase_ = output_->processedUSecs();
    moved_ = false;
    written_ = 0;
    // With the picture at 0.2 s and sound given up to 0.5 s, 0.3 s of silence leads to the
    // decoder's next sound; given only up to 0.1 s, the next 0.1 s of sound is skipped.
    skip_ = picture > given ? bytesOf(picture - given) : 0;
    if (given > picture) {
        const QByteArray silence(bytesOf(given - picture), '\0');
        written_ = silence.size();
        output_->write(silence);
    }
}

void MovieClock::followSink(bool sink)
{
    // now() still reads the old source here, so it must come before the other fields change.
    base_ = now();
    steadyBase_ = ticks_();
    processedBase_ = playing_ ? output_->processedUSecs() : 0;
    written_ = 0;
    onSink_ = sink;
    moved_ = false;
}

// The value the output's own count reaches when everything given since `processedBase_` has been
// played.
qint64 MovieClock::writtenUSecs() const
{
    return processedBase_ + written_ * 1'000'000 / kBytesPerSecond;
}

} // namespace kivano
