#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace kivano {

// One sound source of a recording through the PulseAudio server: what the computer plays (the
// default sink's monitor, stereo) or the microphone (the default source when it is not a
// monitor, in one or two channels). Samples arrive as interleaved float at 48 kHz on the
// server connection's own thread, stamped with the CLOCK_MONOTONIC time of their first sample.
class SoundCapture {
public:
    enum class Source { systemAudio, microphone };
    using Handler = std::function<void(const float* samples, int frames, qint64 time)>;
    // Told once, on the connection's thread, when the server or the source goes away while
    // recording; no samples follow.
    using Lost = std::function<void(const QString& reason)>;

    explicit SoundCapture(Source source);
    ~SoundCapture();
    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    // Whether a microphone exists: the server's default source is not a monitor.
    static bool microphoneAvailable();

    // False with `error` without a server or without the source.
    bool start(Handler handler, Lost lost, QString* error);
    int channels() const;
    // Ends the stream; no handler call follows. Safe to call twice.
    void stop();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace kivano
