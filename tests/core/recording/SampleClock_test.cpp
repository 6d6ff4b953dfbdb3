#include "core/recording/SampleClock.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace kivano;

namespace {

constexpr qint64 kS = SampleClock::kSecond;
constexpr qint64 kMs = kS / 1000;
constexpr int kRate = 48000;
constexpr qint64 kBuffer = 960; // 20 ms
constexpr qint64 kT0 = 1000 * kS;

struct Playback {
    qint64 largestStep = 0;     // of one buffer's start from where the one before it ended
    int largestChange = 0;      // frames repeated or dropped at one buffer
    qint64 differenceAtEnd = 0; // of the mapping from what the stream reports
};

// `seconds` of buffers, each reported where `reported` says the sample at its start is.
Playback play(double seconds, const std::function<qint64(qint64)>& reported)
{
    SampleClock clock(kRate);
    clock.map(0, reported(0));
    Playback run;
    qint64 expected = clock.timeOf(0);
    for (qint64 position = 0; position < qint64(seconds * kRate); position += kBuffer) {
        const qint64 time = clock.timeOf(position);
        run.largestStep = std::max(run.largestStep, std::llabs(time - expected));
        const int change = clock.follow(position, reported(position));
        run.largestChange = std::max(run.largestChange, std::abs(change));
        expected = time + (kBuffer + change) * kS / kRate;
        run.differenceAtEnd = reported(position + kBuffer) - clock.timeOf(position + kBuffer);
    }
    return run;
}

qint64 atRate(qint64 position, double rate)
{
    return kT0 + qint64(double(position) * double(kS) / rate);
}

} // namespace

// The reports move about as a server's do; the sound stays in one piece, taking up lasting
// differences a frame at a time.
TEST(SampleClock, SoundStaysInOnePieceWhileTheReportsMoveAbout)
{
    const struct {
        const char* name;
        std::function<qint64(qint64)> reported;
        qint64 endsWithin;
    } cases[] = {
        {"jitter of 30 ms", [](qint64 p) { return atRate(p, kRate) + ((p / kBuffer) % 3 - 1) * 30 * kMs; }, 35 * kMs},
        {"settling in 40 ms steps",
         [](qint64 p) { return atRate(p, kRate) + std::min<qint64>(p / (kRate / 10), 8) * 40 * kMs / 8; }, 3 * kMs},
        {"a device 0.05 % fast", [](qint64 p) { return atRate(p, kRate * 1.0005); }, 3 * kMs},
        {"a device 0.05 % slow", [](qint64 p) { return atRate(p, kRate * 0.9995); }, 3 * kMs},
    };
    for (const auto& c : cases) {
        const Playback run = play(120, c.reported);
        EXPECT_LE(run.largestStep, 1) << c.name << ": a jump in the middle of sound";
        EXPECT_LE(run.largestChange, 1) << c.name;
        EXPECT_LE(std::llabs(run.differenceAtEnd), c.endsWithin) << c.name;
    }
}

// Sound the server lost: the reports move on by half a second and stay there. The mapping follows
// within a second instead of taking it up a frame at a time.
TEST(SampleClock, ABreakInTheStreamIsMappedAgain)
{
    const auto reported = [](qint64 p) { return atRate(p, kRate) + (p >= 10 * kRate ? 500 * kMs : 0); };
    const Playback run = play(12, reported);
    EXPECT_LE(std::llabs(run.differenceAtEnd), 3 * kMs);
    EXPECT_GT(run.largestStep, 400 * kMs) << "the gap shows where the sound was lost";
}
