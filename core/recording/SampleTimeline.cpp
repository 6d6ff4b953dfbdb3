/*
 * Keeps one pause total and one session start for picture and sound. The first call for a video
 * time outside a pause sets the session start, and sound is refused until then. The caller
 * confirms written frames separately, whereas placing sound advances its track at once, so a
 * placement must be carried out.
 */
#include "core/recording/SampleTimeline.h"

#include <algorithm>

namespace kivano {

SampleTimeline::SampleTimeline(int fps)
    : frameInterval_(kSecond / std::max(1, fps))
{
}

void SampleTimeline::pause(qint64 now)
{
    if (!pausedAt_)
        pausedAt_ = now;
}

void SampleTimeline::resume(qint64 now)
{
    if (!pausedAt_)
        return;
    pausedTotal_ += std::max<qint64>(0, now - *pausedAt_);
    pausedAt_.reset();
    // Sound placed later is cut at this point, so samples captured during the pause cannot slip in
    // after it.
    if (sessionStart_)
        resumedFrom_ = now - pausedTotal_ - *sessionStart_;
}

std::optional<qint64> SampleTimeline::videoTime(qint64 host)
{
    if (pausedAt_)
        return std::nullopt;
    const qint64 t = host - pausedTotal_;
    if (!sessionStart_)
        sessionStart_ = t;
    const qint64 time = t - *sessionStart_;
    // The last time changes only when a frame is confirmed, so one the writer did not take blocks
    // nothing.
    if (time < 0 || (lastVideoTime_ && time <= *lastVideoTime_))
        return std::nullopt;
    return time;
}

void SampleTimeline::videoWritten(qint64 time)
{
    lastVideoTime_ = time;
    ++frameCount_;
}

std::optional<SampleTimeline::AudioPlacement> SampleTimeline::placeAudio(int track, qint64 host, int frames, int rate)
{
    if (pausedAt_ || !sessionStart_ || frames <= 0 || rate <= 0)
        return std::nullopt;
    const qint64 time = host - pausedTotal_ - *sessionStart_;
    const qint64 start = time * rate / kSecond;
    const qint64 floor = std::max(resumedFrom_ * rate / kSecond, audioEnd_[track]);
    const qint64 end = start + frames;
    if (end <= floor)
        return std::nullopt;
    const qint64 slack = kAudioSlack * rate / kSecond;
    AudioPlacement placement;
    // At 48000 Hz the slack is 1920 samples. With a floor of 48000, a start of 48480 joins at
    // 48000, 52000 stays put, and 47900 joins after skipping 100.
    placement.firstSample = start - floor <= slack ? floor : start;
    placement.skipFrames = int(std::max<qint64>(0, floor - start));
    // Counted from the track's end, not the floor, so silence also fills the stretch before a
    // resume or a late first buffer.
    placement.silenceFrames = placement.firstSample - audioEnd_[track];
    audioEnd_[track] = placement.firstSample + (frames - placement.skipFrames);
    return placement;
}

std::optional<qint64> SampleTimeline::duration(qint64 now) const
{
    if (!sessionStart_ || !lastVideoTime_ || frameCount_ == 0)
        return std::nullopt;
    const qint64 end = pausedAt_.value_or(now) - pausedTotal_ - *sessionStart_;
    return std::max(end, *lastVideoTime_ + frameInterval_);
}

} // namespace kivano
