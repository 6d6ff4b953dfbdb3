#include "platform/media/MovieClock.h"

#include "platform/media/MovieDecoder.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace kivano {

std::unique_ptr<MovieClock> MovieClock::make(bool wantsSound)
{
    return std::unique_ptr<MovieClock>(new MovieClock(wantsSound));
}

MovieClock::MovieClock(bool wantsSound)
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

MovieClock::~MovieClock() = default;

bool MovieClock::hasSound() const
{
    return sink_ != nullptr;
}

void MovieClock::start(double from)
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

void MovieClock::stop()
{
    base_ = now();
    running_ = false;
    if (sink_)
        sink_->stop();
    device_ = nullptr;
}

double MovieClock::now() const
{
    if (!running_)
        return base_;
    if (onSink_)
        return base_ + double(sink_->processedUSecs() - processedBase_) / 1e6;
    return base_ + steady_.nsecsElapsed() / 1e9;
}

void MovieClock::feed(MovieDecoder& decoder)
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

void MovieClock::followSink(bool sink)
{
    base_ = now();
    steady_.restart();
    processedBase_ = sink_->processedUSecs();
    written_ = 0;
    onSink_ = sink;
}

qint64 MovieClock::writtenUSecs() const
{
    return processedBase_ + written_ * 1'000'000 / (MovieDecoder::sampleRate * MovieDecoder::channels * 2);
}

} // namespace kivano
