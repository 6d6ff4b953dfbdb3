#pragma once

#include <QElapsedTimer>
#include <QtGlobal>
#include <memory>

class QAudioSink;
class QIODevice;

namespace kivano {

class MovieDecoder;

// The playing time: the audio output's while it plays sound (the sound then never drifts from the
// picture), else a steady clock: without an output, and from where the output stopped once it has
// played all the sound it was given (a sound track shorter than the picture, or a decoder behind).
// Made by the media module, which the program loads on first use: the player reaches it through
// its virtual functions only.
class MovieClock {
public:
    // With sound when it is wanted and the default audio output takes it.
    static std::unique_ptr<MovieClock> make(bool wantsSound);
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
    explicit MovieClock(bool wantsSound);
    // The time goes on from where it is now, kept by the output or by the steady clock.
    void followSink(bool sink);
    qint64 writtenUSecs() const;

    std::unique_ptr<QAudioSink> sink_;
    QIODevice* device_ = nullptr;
    QElapsedTimer steady_;
    double base_ = 0;
    bool running_ = false;
    bool onSink_ = false;      // the output keeps the time
    qint64 processedBase_ = 0; // the output's count when it began keeping the time
    qint64 written_ = 0;       // bytes given to the output since then
};

} // namespace kivano
