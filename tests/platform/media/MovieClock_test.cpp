#include "platform/media/MovieClock.h"
#include "platform/media/MovieDecoder.h"

#include "support/MovieFixtures.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace kivano;
using namespace kivano::test;

namespace {

constexpr qint64 kMs = 1'000'000;
constexpr qint64 kBytesPerSecond = 48000 * 2 * 2;
constexpr double kFrame = 1.0 / 30;

// An audio output that plays in step with the injected clock, from `lateBy` after its first
// start (a sink still asleep) and at once after any later one. What it was given since its last
// start is kept, so what it plays at a moment can be told.
class StandInOutput final : public MovieClock::Output {
public:
    StandInOutput(const qint64& now, qint64 lateBy) : now_(now), lateBy_(lateBy) {}

    bool start() override
    {
        startedAt_ = now_ + (starts_++ == 0 ? lateBy_ : 0);
        given_.clear();
        return true;
    }
    void stop() override {}
    qint64 processedUSecs() const override
    {
        const qint64 played = std::max<qint64>(0, now_ - startedAt_) / 1000;
        return std::min(played, qint64(given_.size()) * 1'000'000 / kBytesPerSecond);
    }
    qint64 bytesFree() const override { return bufferSize() - (given_.size() - playedBytes()); }
    qint64 bufferSize() const override { return kBytesPerSecond / 4; }
    void write(const QByteArray& sound) override { given_ += sound; }

    // The sample being played now is loud.
    bool playsSound() const
    {
        const qint64 at = playedBytes();
        return at >= 2 && at + 2 <= given_.size() && std::abs(*reinterpret_cast<const qint16*>(given_.constData() + at)) > 1000;
    }

private:
    qint64 playedBytes() const { return processedUSecs() * kBytesPerSecond / 1'000'000 / 4 * 4; }

    const qint64& now_;
    qint64 lateBy_;
    qint64 startedAt_ = 0;
    int starts_ = 0;
    QByteArray given_;
};

} // namespace

// A sink that reports no progress for 1.6 s: the picture plays on from the start, does not go
// back once the sink moves, and the tone at 2.5 s is heard with the picture at 2.5 s.
TEST(MovieClock, APictureNeverWaitsForTheSoundOutputToStart)
{
    QTemporaryDir dir;
    MovieSpec spec;
    spec.frames = colourRun(spec.size, 120, 0, kFrame);
    spec.end = 4;
    spec.tones = {{2, 440, 2.5, std::nullopt}};
    ASSERT_TRUE(writeMovie(dir.filePath("tone at 2.5 s.mp4"), spec));
    std::unique_ptr<MovieDecoder> decoder = MovieDecoder::open(dir.filePath("tone at 2.5 s.mp4"));
    ASSERT_TRUE(decoder);

    qint64 now = 0;
    auto output = std::make_unique<StandInOutput>(now, 1600 * kMs);
    const StandInOutput& sink = *output;
    MovieClock clock(std::move(output), [&] { return now; });
    clock.start(0);
    double previous = 0;
    std::optional<double> pictureWhenHeard;
    for (now = 0; now <= 3500 * kMs; now += 10 * kMs) {
        // The decoder keeps only a little ahead: the frames due are taken, as the player does.
        QThread::msleep(2);
        clock.feed(*decoder);
        const double position = clock.now();
        while (auto frame = decoder->peekFrame()) {
            if (frame->time > position)
                break;
            decoder->popFrame();
        }
        const double elapsed = double(now) / 1e9;
        if (elapsed < 1.6)
            ASSERT_NEAR(position, elapsed, 1e-6) << "at " << elapsed << " s the picture stands";
        ASSERT_GE(position, previous - kFrame) << "at " << elapsed << " s the picture goes back";
        previous = position;
        if (!pictureWhenHeard && sink.playsSound())
            pictureWhenHeard = position;
    }
    ASSERT_TRUE(pictureWhenHeard) << "the tone was never played";
    EXPECT_NEAR(*pictureWhenHeard, 2.5, kFrame);
    EXPECT_NEAR(previous, 3.5, kFrame) << "the picture kept pace with the time";
}
