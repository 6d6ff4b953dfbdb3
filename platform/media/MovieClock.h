#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <functional>
#include <memory>

namespace kivano {

class MovieDecoder;

// The playing time: the audio output's while it plays sound (the sound then never drifts from the
// picture), else a steady clock: without an output, while the output has not started playing what
// it was given, and from where the output stopped once it has played all the sound it was given (a
// sound track shorter than the picture, or a decoder behind). An output that starts behind the
// picture starts again from the picture's time, so the picture never stands or goes back for it.
// Made by the media module, which the program loads on first use: the player reaches it through
// its virtual functions only.
class MovieClock {
public:
    // Where the sound is played: the default audio output, taking 48 kHz stereo 16-bit samples.
    class Output {
    public:
        virtual ~Output() = default;
        // Starts taking sound afresh; false when the output cannot play.
        virtual bool start() = 0;
        virtual void stop() = 0;
        // Of the sound given since the start, how much has been played.
        virtual qint64 processedUSecs() const = 0;
        virtual qint64 bytesFree() const = 0;
        virtual qint64 bufferSize() const = 0;
        virtual void write(const QByteArray& sound) = 0;
    };
    // A steady clock, in nanoseconds.
    using Ticks = std::function<qint64()>;

    // With sound when it is wanted and the default audio output takes it.
    static std::unique_ptr<MovieClock> make(bool wantsSound);
    // Plays through `output` (none: silently), keeping the steady time by `ticks`.
    MovieClock(std::unique_ptr<Output> output, Ticks ticks);
    virtual ~MovieClock();
    MovieClock(const MovieClock&) = delete;
    MovieClock& operator=(const MovieClock&) = delete;

    virtual bool hasSound() const;
    virtual void start(double from);
    virtual void stop();
    virtual double now() const;
    // Moves decoded sound on to the output; without one it is thrown away.
    virtual void feed(MovieDecoder& decoder);

private:
    // The time goes on from where it is now, kept by the output or by the steady clock.
    void followSink(bool sink);
    // The output has begun to play: when it is behind the picture, it starts again from there.
    void catchUp();
    double steadyNow() const;
    qint64 writtenUSecs() const;

    std::unique_ptr<Output> output_;
    Ticks ticks_;
    bool playing_ = false; // the output was started and takes sound
    qint64 steadyBase_ = 0;
    double base_ = 0;
    bool running_ = false;
    bool onSink_ = false;      // the output keeps the time once it moves
    bool moved_ = false;       // it has played some of what it was given since then
    qint64 processedBase_ = 0; // the output's count when it began keeping the time
    qint64 written_ = 0;       // bytes given to the output since then
    qint64 skip_ = 0;          // bytes of decoded sound already behind the picture
};

} // namespace kivano
