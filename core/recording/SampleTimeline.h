#pragma once

#include <QtGlobal>
#include <map>
#include <optional>

namespace kivano {

// The timing rules of a recording: which screen and sound samples go into the movie and where.
// Samples carry host-clock times in nanoseconds; the movie's timeline is that time minus every
// finished pause, so a pause leaves no gap, and it starts at the first complete frame. Times
// returned are on the movie timeline, measured from that first frame. Video only moves forward,
// and each sound track never goes back behind what it already wrote.
class SampleTimeline {
public:
    static constexpr qint64 kSecond = 1'000'000'000;
    // Sound arriving later than where its track ended by up to this much still joins on; beyond
    // it the gap is filled with silence, so the track keeps pace with the picture.
    static constexpr qint64 kAudioSlack = 40'000'000;

    explicit SampleTimeline(int fps);

    // A pause starts at the first `pause`; a second one keeps the first instant.
    void pause(qint64 now);
    void resume(qint64 now);
    bool isPaused() const { return pausedAt_.has_value(); }
    bool hasSession() const { return sessionStart_.has_value(); }

    // A complete frame stamped `host`: its movie time, or none when it must be dropped (paused,
    // or not later than the last written frame). The first one starts the session.
    std::optional<qint64> videoTime(qint64 host);
    // The writer took the frame at that movie time.
    void videoWritten(qint64 time);
    qint64 frameCount() const { return frameCount_; }

    struct AudioPlacement {
        qint64 firstSample = 0; // where the kept part starts, in samples from the session start
        int skipFrames = 0;     // leading sample frames of the buffer to drop
        qint64 silenceFrames = 0; // silence to write before it
    };
    // A buffer of `frames` sample frames at `rate` on `track`, its first sample stamped `host`:
    // where its kept part goes, or none when all of it is dropped (paused, no session yet, or
    // wholly before the session, the last resume or what the track already holds).
    std::optional<AudioPlacement> placeAudio(int track, qint64 host, int frames, int rate);

    // The movie's length when stopping at `now`: a stop while paused ends where the pause
    // began; the last frame keeps a full frame of display time. None without a written frame.
    std::optional<qint64> duration(qint64 now) const;

private:
    qint64 frameInterval_;
    std::optional<qint64> pausedAt_;
    qint64 pausedTotal_ = 0;
    // Movie time of the latest resume: nothing before it may be written any more.
    qint64 resumedFrom_ = 0;
    std::optional<qint64> sessionStart_;
    std::optional<qint64> lastVideoTime_;
    qint64 frameCount_ = 0;
    std::map<int, qint64> audioEnd_; // per track, the next free sample
};

} // namespace kivano
