#pragma once

#include <QtGlobal>

namespace kivano {

// The host-clock times of one sound stream's samples, from one mapping made once: the stream
// stays sample-continuous. The stream's own reports of where its samples are keep being
// compared with the mapping; a difference that lasts is taken up one sample frame at a time (a
// frame repeated or dropped), so drift between the sound device's clock and the host clock never
// shows as a jump in the middle of sound. Only a difference too large to be drift (sound the
// server lost or held back) maps the stream again. Times are in nanoseconds; positions count
// sample frames as the stream delivered them.
class SampleClock {
public:
    static constexpr qint64 kSecond = 1'000'000'000;
    // A lasting difference beyond this is taken up.
    static constexpr qint64 kTolerance = 2'000'000;
    // A lasting difference beyond this is a break in the stream, not drift.
    static constexpr qint64 kBreak = 250'000'000;

    explicit SampleClock(int rate);

    bool isMapped() const { return mapped_; }
    // The sample at `position` was heard at host time `time`.
    void map(qint64 position, qint64 time);
    // Where the sample at `position` goes: the first sample written from there on.
    qint64 timeOf(qint64 position) const;
    // The stream reports the sample at `position` at host time `measured`. What to do with that
    // sample: 1 repeats it, -1 drops it, 0 keeps it as it is; later samples move accordingly.
    int follow(qint64 position, qint64 measured);

private:
    int rate_;
    bool mapped_ = false;
    qint64 origin_ = 0;
    qint64 shift_ = 0;     // frames repeated less frames dropped so far
    double difference_ = 0; // measured minus mapped, averaged over the last reports
};

} // namespace kivano
