/*
 * A mapping fixes the origin, sample times are computed from it, and each report feeds an averaged
 * error that moves later samples by one frame or maps the stream again.
 */
#include "core/recording/SampleClock.h"

#include <cmath>

namespace kivano {

namespace {

// Reports averaged: a server's timing jitters by a few milliseconds from one report to the next.
constexpr double kAveraged = 50;

} // namespace

SampleClock::SampleClock(int rate)
    : rate_(rate)
{
}

void SampleClock::map(qint64 position, qint64 time)
{
    mapped_ = true;
    shift_ = 0;
    difference_ = 0;
    origin_ = time - position * kSecond / rate_;
}

qint64 SampleClock::timeOf(qint64 position) const
{
    return origin_ + (position + shift_) * kSecond / rate_;
}

int SampleClock::follow(qint64 position, qint64 measured)
{
    // Each report moves the average by a fiftieth of its distance, so a single report 50 ms off
    // shifts it by only 1 ms.
    difference_ += (double(measured - timeOf(position)) - difference_) / kAveraged;
    if (std::abs(difference_) > double(kBreak)) {
        map(position, measured);
        return 0;
    }
    const double frame = double(kSecond) / rate_;
    if (difference_ > double(kTolerance)) {
        ++shift_;
        // The shift has just moved later mapped times by one frame, about 20833 ns at 48000 Hz.
        // The average must drop by the same amount, or it would go on asking for corrections
        // already made.
        difference_ -= frame;
        return 1;
    }
    if (difference_ < -double(kTolerance)) {
        --shift_;
        difference_ += frame;
        return -1;
    }
    return 0;
}

} // namespace kivano
